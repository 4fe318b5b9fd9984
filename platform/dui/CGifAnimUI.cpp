/*
 * Plays an animated image as the control's background. The image named by bkImage_ is decoded
 * lazily, on the first paint or timer update, and a gdk-pixbuf iterator walks its frames. One
 * control timer drives playback. UpdateTimer arms it at the current frame's delay only while the
 * control is playing, visible and loaded, so play, pause, stop and every visibility change go
 * through it. Each tick adds that delay to a private millisecond clock, moves the iterator to the
 * new time and repaints. PaintBkImage then stretches the current frame over the control's
 * rectangle.
 */
#include "platform/dui/CGifAnimUI.h"

#include <gdk/gdk.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/dui/CPaintManagerUI.h"
#include "platform/dui/CRenderEngine.h"
#include "platform/dui/CResourceManager.h"
#include "platform/dui/UIAttribute.h"

namespace DuiLib {

namespace {

// Identifier of the frame timer. DoEvent uses it to tell this control's ticks from other timer
// events, and the destructor kills the timer by it.
const unsigned kFrameTimer = 0x6F1;
// A frame without a delay of its own shows this long.
const int kDefaultDelayMs = 100;

// The animation's own clock: frame times count from a fixed start, so
// playback depends only on the delays stepped through. gdk-pixbuf still
// takes its times in the old GLib time type.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS
GTimeVal At(uint64_t ms) {
    GTimeVal time;
    // Splits milliseconds into seconds and microseconds, e.g. 1250 ms gives tv_sec 1 and tv_usec
    // 250000.
    time.tv_sec = static_cast<glong>(ms / 1000);
    time.tv_usec = static_cast<glong>((ms % 1000) * 1000);
    return time;
}

// Returns a new iterator positioned at the given animation time; iter_ owns it and releases it
// with g_object_unref.
GdkPixbufAnimationIter* IterAt(GdkPixbufAnimation* animation, uint64_t ms) {
    const GTimeVal time = At(ms);
    return gdk_pixbuf_animation_get_iter(animation, &time);
}

// True when gdk-pixbuf reports that the shown frame may have changed; DoEvent counts frames by it.
bool AdvanceTo(GdkPixbufAnimationIter* iter, uint64_t ms) {
    const GTimeVal time = At(ms);
    return gdk_pixbuf_animation_iter_advance(iter, &time);
}
G_GNUC_END_IGNORE_DEPRECATIONS

}  // namespace

// Both handles start empty and are released with g_object_unref when reset or destroyed.
CGifAnimUI::CGifAnimUI() : animation_(nullptr, g_object_unref), iter_(nullptr, g_object_unref) {}

CGifAnimUI::~CGifAnimUI() {
    // Removes this control's frame timer from the manager so no later tick names it.
    if (manager_ != nullptr) manager_->KillTimer(this, kFrameTimer);
}

void* CGifAnimUI::GetInterface(const CDuiString& name) {
    if (name == L"GifAnim") return this;
    return CControlUI::GetInterface(name);
}

void CGifAnimUI::SetBkImage(const CDuiString& image) {
    bkImage_ = image;
    // Dropping the decoded animation and clearing loadTried_ lets the next Load decode the new
    // image.
    animation_.reset();
    iter_.reset();
    loadTried_ = false;
    Invalidate();
}

// Decodes at most once per image: a failed read or decode leaves loadTried_ set, so later paints
// and timer updates don't retry until SetBkImage. Returns true only while an animation is held,
// and on success Rewind creates the iterator at time 0.
bool CGifAnimUI::Load() {
    if (animation_) return true;
    if (loadTried_ || bkImage_.empty()) return false;
    loadTried_ = true;
    std::string bytes;
    if (!CResourceManager::GetInstance()->ReadImage(bkImage_, bytes)) return false;
    animation_.reset(CRenderEngine::DecodeAnimation(bytes));
    if (!animation_) return false;
    Rewind();
    return true;
}

void CGifAnimUI::Rewind() {
    // The clock and frame count reset even without an animation, so StopGif always leaves frame_
    // at 0.
    elapsedMs_ = 0;
    frame_ = 0;
    if (!animation_) return;
    iter_.reset(IterAt(animation_.get(), 0));
}

bool CGifAnimUI::IsAnimating() const {
    return manager_ != nullptr && manager_->HasTimer(const_cast<CGifAnimUI*>(this), kFrameTimer);
}

void CGifAnimUI::UpdateTimer() {
    if (manager_ == nullptr) return;
    // Load here may decode the image, so PlayGif before the first paint still starts the timer.
    if (!playing_ || !IsVisible() || !Load() || !iter_) {
        manager_->KillTimer(this, kFrameTimer);
        return;
    }
    // The delay of the frame now shown; gdk-pixbuf gives -1 for a frame that stays forever.
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter_.get());
    // A still image (no delay) has nothing to step.
    if (delay < 0) {
        manager_->KillTimer(this, kFrameTimer);
        return;
    }
    // A zero delay falls back to kDefaultDelayMs: 0 gives 100, 40 stays 40. Each tick re-arms the
    // timer, so frames of different lengths keep their own times.
    manager_->SetTimer(this, kFrameTimer, static_cast<unsigned>(delay > 0 ? delay : kDefaultDelayMs));
}

void CGifAnimUI::PlayGif() {
    playing_ = true;
    UpdateTimer();
}

void CGifAnimUI::PauseGif() {
    playing_ = false;
    UpdateTimer();
}

void CGifAnimUI::StopGif() {
    playing_ = false;
    UpdateTimer();
    // The timer is killed before the rewind; the first frame is then repainted.
    Rewind();
    Invalidate();
}

void CGifAnimUI::ShowBusy(bool busy) {
    // SetVisible already calls UpdateTimer with the old playing_ flag; PlayGif or StopGif then
    // sets the flag and updates the timer again.
    SetVisible(busy);
    if (busy) {
        PlayGif();
    } else {
        StopGif();
    }
}

void CGifAnimUI::DoInit() {
    // Starts only with autoplay on (the default); otherwise waits for PlayGif.
    if (autoPlay_) PlayGif();
}

void CGifAnimUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    // Hiding kills the timer; showing restarts it only if playing_ is still set.
    UpdateTimer();
}

void CGifAnimUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    UpdateTimer();
}

void CGifAnimUI::SetAttribute(const CDuiString& name, const CDuiString& value) {
    if (name == L"bkimage") {
        SetBkImage(value);
    } else if (name == L"autoplay") {
        SetAutoPlay(ParseBool(value));
    } else {
        CControlUI::SetAttribute(name, value);
    }
}

void CGifAnimUI::DoEvent(TEventUI& event) {
    // Any event other than this control's frame timer goes to the base class.
    if (event.Type != UIEVENT_TIMER || event.wParam != kFrameTimer) return CControlUI::DoEvent(event);
    if (!iter_) return;
    const int delay = gdk_pixbuf_animation_iter_get_delay_time(iter_.get());
    // The clock moves by the delay of the frame that just finished, not by wall time: delays 100
    // and 50 put the ticks at 100 and then 150 ms of animation time.
    elapsedMs_ += static_cast<uint64_t>(delay > 0 ? delay : kDefaultDelayMs);
    if (AdvanceTo(iter_.get(), elapsedMs_)) ++frame_;
    Invalidate();
    // Re-arms the timer for the new frame's delay, or stops it on a frame without one.
    UpdateTimer();
}

void CGifAnimUI::PaintBkImage(cairo_t* cr) {
    // The first paint triggers decoding.
    if (!Load() || !iter_) return;
    GdkPixbuf* frame = gdk_pixbuf_animation_iter_get_pixbuf(iter_.get());
    if (frame == nullptr) return;
    const int width = gdk_pixbuf_get_width(frame);
    const int height = gdk_pixbuf_get_height(frame);
    if (width <= 0 || height <= 0 || rcItem_.IsEmpty()) return;
    cairo_save(cr);
    cairo_translate(cr, rcItem_.left, rcItem_.top);
    // Fills the control exactly, ignoring aspect ratio: a 32x32 frame in a 64x48 rectangle draws
    // at 2 by 1.5.
    cairo_scale(cr, static_cast<double>(rcItem_.GetWidth()) / width, static_cast<double>(rcItem_.GetHeight()) / height);
    gdk_cairo_set_source_pixbuf(cr, frame, 0, 0);
    // Scaled frames keep their edges instead of fading into transparency.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    // The rectangle is in frame coordinates, so after the scale it covers rcItem_.
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace DuiLib

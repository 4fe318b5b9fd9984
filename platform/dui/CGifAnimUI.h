#pragma once

#include <memory>

#include "platform/dui/CControlUI.h"

typedef struct _GdkPixbufAnimation GdkPixbufAnimation;
typedef struct _GdkPixbufAnimationIter GdkPixbufAnimationIter;

namespace DuiLib {

// An animated GIF from the skin (its "bkimage"), decoded by gdk-pixbuf and
// stepped by a control timer at each frame's delay. It plays only while it
// is shown: hiding it stops the timer, showing it again resumes a playing
// animation. With "autoplay" (the default) it starts by itself.
class CGifAnimUI : public CControlUI {
public:
    CGifAnimUI();
    ~CGifAnimUI() override;

    CDuiString GetClass() const override { return L"GifAnimUI"; }
    void* GetInterface(const CDuiString& name) override;

    void PlayGif();
    void PauseGif();
    // Stops and goes back to the first frame.
    void StopGif();
    bool IsPlaying() const { return playing_; }
    // The two states of a busy indicator: shown and playing, or hidden and
    // stopped on its first frame.
    void ShowBusy(bool busy);
    // Whether the frame timer runs now (playing and shown).
    bool IsAnimating() const;
    int GetFrameIndex() const { return frame_; }
    void SetAutoPlay(bool autoPlay) { autoPlay_ = autoPlay; }
    void SetBkImage(const CDuiString& image);

    void DoInit() override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetAttribute(const CDuiString& name, const CDuiString& value) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkImage(cairo_t* cr) override;

private:
    bool Load();
    void Rewind();
    void UpdateTimer();

    std::unique_ptr<GdkPixbufAnimation, void (*)(void*)> animation_;
    std::unique_ptr<GdkPixbufAnimationIter, void (*)(void*)> iter_;
    uint64_t elapsedMs_ = 0;
    int frame_ = 0;
    bool playing_ = false;
    bool autoPlay_ = true;
    bool loadTried_ = false;
};

}  // namespace DuiLib

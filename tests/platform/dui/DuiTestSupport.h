/*
 * Helpers shared by the toolkit tests. Window builds a control tree from layout markup into a
 * headless paint manager, lays it out at a given size, and lets a test find, measure and click
 * controls by name. Pixels loads a rendered PNG through cairo for pixel checks, and Differing
 * counts how many pixels two such loads differ in.
 */
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/dui/CControlUI.h"
#include "platform/dui/CDialogBuilder.h"
#include "platform/dui/CPaintManagerUI.h"

namespace duitest {

// A headless window: a paint manager holding the tree built from a layout
// written in the test, laid out at the given size.
struct Window {
    explicit Window(const std::wstring& xml, int width = 400, int height = 300,
                    DuiLib::IDialogBuilderCallback* callback = nullptr) {
        DuiLib::CDialogBuilder builder;
        // The built tree is attached before the size is set and the layout runs, so the first
        // layout already has the controls.
        manager.AttachDialog(builder.Create(xml, L"", callback, &manager));
        manager.SetClientSize(width, height);
        manager.UpdateLayout();
    }
    DuiLib::CControlUI* operator[](const std::wstring& name) const { return manager.FindControl(name); }
    DuiLib::CDuiRect Pos(const std::wstring& name) {
        // Each query lays out first, so changes made since the last layout are in the rect
        // returned; an unknown name gives (-1, -1, -1, -1).
        manager.UpdateLayout();
        DuiLib::CControlUI* control = manager.FindControl(name);
        return control != nullptr ? control->GetPos() : DuiLib::CDuiRect(-1, -1, -1, -1);
    }
    void Click(const std::wstring& name) {
        manager.UpdateLayout();
        // The named control must exist, since its rect is read without a check; a press and a
        // release at its centre make the click.
        const DuiLib::CDuiRect rc = manager.FindControl(name)->GetPos();
        const DuiLib::CDuiPoint centre{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        manager.HandleButtonDown(centre);
        manager.HandleButtonUp(centre);
    }
    DuiLib::CPaintManagerUI manager;
};

// Pixels of a rendered PNG, as 0xAARRGGBB (alpha-premultiplied); 0 outside.
class Pixels {
public:
    explicit Pixels(const std::string& pngPath)
        : surface_(cairo_image_surface_create_from_png(pngPath.c_str()), cairo_surface_destroy) {}
    bool ok() const { return cairo_surface_status(surface_.get()) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }
    uint32_t At(int x, int y) const {
        // A load that failed, or a point outside the image, reads as 0.
        if (!ok() || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
        // Rows start `stride` bytes apart, and each pixel is one 32-bit word in the row.
        const unsigned char* row = cairo_image_surface_get_data(surface_.get()) + y * cairo_image_surface_get_stride(surface_.get());
        return reinterpret_cast<const uint32_t*>(row)[x];
    }

private:
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> surface_;
};

// How many pixels two renders differ in, or -1 when their sizes do.
inline int Differing(const Pixels& a, const Pixels& b) {
    // Either load failing also gives -1.
    if (!a.ok() || !b.ok() || a.width() != b.width() || a.height() != b.height()) return -1;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) count += a.At(x, y) != b.At(x, y) ? 1 : 0;
    }
    return count;
}

}  // namespace duitest

// Drawing for the controls and dialogs, kept apart from the window-system
// headers: the two headers declare their own handle and rectangle types, so
// only gfx.cpp includes the drawing layer. Device contexts and fonts are the
// drawing layer's numbers; colours are 0x00BBGGRR.
#pragma once
#include <cstdint>
#include <string>

namespace qxplat::gfx {

// DrawText formats (the drawing layer's values).
inline constexpr unsigned DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
                          DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
                          DT_NOPREFIX = 0x0800;

struct Rc {
    int l = 0, t = 0, r = 0, b = 0;
};

// A device context over the headless screen: origin and clip in screen
// coordinates. Releasing writes back what was drawn.
uintptr_t screen_dc(int origin_x, int origin_y, Rc clip);
void release_screen_dc(uintptr_t dc);

void fill(uintptr_t dc, Rc r, uint32_t colour);
// With a brush of the drawing layer (a WM_CTLCOLOR answer).
void fill_brush(uintptr_t dc, Rc r, uintptr_t brush);
// The text colour a WM_CTLCOLOR handler set on the context.
uint32_t text_colour(uintptr_t dc);
void frame(uintptr_t dc, Rc r, uint32_t colour);
// A raised (or sunken) 3-D edge of the given width inside r.
void bevel(uintptr_t dc, Rc r, bool raised, int width, uint32_t light, uint32_t shadow);
void line(uintptr_t dc, int x0, int y0, int x1, int y1, uint32_t colour);
void focus_rect(uintptr_t dc, Rc r);
void invert(uintptr_t dc, Rc r);
// Text in r with DrawText formats; transparent background.
void text(uintptr_t dc, uintptr_t font, Rc r, const std::string& s, unsigned dt, uint32_t colour);
// Text at a point, with tab stops (pixels; 0 for none) and an optional
// opaque background.
void text_at(uintptr_t dc, uintptr_t font, int x, int y, const std::string& s, uint32_t colour, int ntabs,
             const int* tabs, bool opaque, uint32_t back);
int text_width(uintptr_t font, const std::string& s);
int font_height(uintptr_t font);
int font_ave_width(uintptr_t font);
// A font of a face and point size (cached; never deleted). Empty face: the
// system font.
uintptr_t font(const std::string& face, int points, bool bold);
uintptr_t system_font();
// A small check mark, radio dot, arrow (0 up, 1 down, 2 left, 3 right).
void check_mark(uintptr_t dc, Rc box, uint32_t colour);
void radio(uintptr_t dc, Rc box, bool checked, uint32_t face, uint32_t shadow, uint32_t light, uint32_t dot);
void arrow(uintptr_t dc, Rc r, int dir, uint32_t colour);

}  // namespace qxplat::gfx

// Fonts of objects and the measurements that keep labels and text boxes in
// step with them: the LOGFONT of a description, measuring a text on the
// screen, the single-line mark of text boxes, and fitting a label to its
// text or breaking its text at its width.
//
// Texts are OEM; they are measured in ANSI. A label's text is broken with
// soft breaks (CR CR LF) where the drawing layer's DrawText with
// DT_WORDBREAK breaks it: at blanks, a line ending before the word that
// would make it wider than the label; the blank stays at the end of the
// line. Old soft breaks are removed first, so breaking again is stable.
#include <algorithm>
#include <cstring>
#include <string>

#include "form_internal.h"
#include "qxplat/charset.h"
#include "qxplat/gdi.h"

namespace qxform {
namespace {


// A font selected into a "DISPLAY" information context for measuring.
class Measurer {
public:
    Measurer(FORMRECORD* f, uint8_t font, uint16_t size, uint8_t attr, uint16_t ppi_y) {
        FORMFONT* ft = font_at(f, font);
        if (!ft) return;
        qxplat::LOGFONT lf;
        make_logfont(ft->face, ft->pitch_family, ft->charset, size, attr, ppi_y, &lf);
        ic_ = qxplat::CreateIC("DISPLAY", nullptr, nullptr, nullptr);
        if (!ic_) return;
        font_ = qxplat::CreateFontIndirect(&lf);
        if (!font_) return;
        old_ = qxplat::SelectObject(ic_, font_);
        ok_ = true;
    }
    ~Measurer() {
        if (ic_ && old_) qxplat::SelectObject(ic_, old_);
        if (font_) qxplat::DeleteObject(font_);
        if (ic_) qxplat::DeleteDC(ic_);
    }
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    bool ok() const { return ok_; }
    int ascent() {
        qxplat::TEXTMETRIC tm{};
        return qxplat::GetTextMetrics(ic_, &tm) ? tm.tmAscent : 0;
    }
    qxplat::SIZE extent(const char* oem, size_t len) {
        std::string ansi(oem, len);
        if (len) qxplat::OemToAnsiBuff(ansi.data(), ansi.data(), len);
        return qxplat::GetTextExtent(ic_, ansi.data(), int(len));
    }
    int width(const std::string& oem) { return extent(oem.data(), oem.size()).cx; }
    int em() { return extent("M", 1).cy; }

private:
    qxplat::HDC ic_ = nullptr;
    qxplat::HFONT font_ = nullptr;
    qxplat::HGDIOBJ old_ = nullptr;
    bool ok_ = false;
};

const char* label_text(const LABELOBJECT* l) { return l->data ? static_cast<const char*>(l->data) : ""; }

// Pixel extents of a label's text: widest line and number of lines.
bool label_extent(const FORMCONTEXT* ctx, LABELOBJECT* l, int* widest, int* total) {
    Measurer m(form_of(l), l->font, l->point_size, l->attr, ctx->ppi_y);
    if (!m.ok()) return false;
    std::vector<std::string> lines = text_lines(label_text(l), l->text_len);
    *widest = 0;
    for (const std::string& s : lines) *widest = std::max(*widest, m.width(s));
    *total = int(lines.size()) * m.em();
    return true;
}

uint16_t limit_px(int v, int page_px) { return uint16_t(std::clamp(v, 0, std::max(page_px - 1, 0))); }

}  // namespace

// Lines as the text block is drawn: a line ends at CR (a second CR and an
// LF after it go with it) or at the end; at most 240 characters count.
std::vector<std::string> text_lines(const char* text, size_t len) {
    std::vector<std::string> lines;
    size_t i = 0;
    while (true) {
        size_t start = i;
        while (i < len && text[i] != '\r') ++i;
        lines.emplace_back(text + start, std::min(i - start, kMaxLine));
        if (i >= len) break;
        ++i;
        if (i < len && text[i] == '\r') ++i;
        if (i < len && text[i] == '\n') ++i;
        if (i >= len) break;
    }
    return lines;
}


void make_logfont(const char* face, uint8_t pitch_family, uint8_t charset, uint16_t size, uint8_t attr,
                  uint16_t ppi_y, qxplat::LOGFONT* lf) {
    std::memset(lf, 0, sizeof *lf);
    lf->lfHeight = -int32_t((int32_t(size) * ppi_y + 36) / 72);
    lf->lfWeight = (attr & 0x01) ? 700 : 400;
    lf->lfItalic = (attr & 0x02) ? 1 : 0;
    lf->lfUnderline = (attr & 0x04) ? 1 : 0;
    lf->lfCharSet = charset;
    lf->lfPitchAndFamily = pitch_family;
    copy_field(lf->lfFaceName, face);
}

bool measure_text(FORMRECORD* f, uint8_t font, uint16_t size, uint8_t attr, uint16_t ppi_y, const char* text,
                  size_t len, TextSize* out) {
    Measurer m(f, font, size, attr, ppi_y);
    if (!m.ok()) return false;
    out->ascent = m.ascent();
    qxplat::SIZE s = m.extent(text ? text : "", text ? len : 0);
    out->width = s.cx;
    out->height = s.cy;
    return true;
}

int em_height(FORMRECORD* f, uint8_t font, uint16_t size, uint8_t attr, uint16_t ppi_y) {
    Measurer m(f, font, size, attr, ppi_y);
    return m.ok() ? m.em() : 0;
}

void text_box_lines(const FORMCONTEXT* ctx, DATAOBJECT* o) {
    if (o->type != FT_TEXTBOX) return;
    int em = em_height(form_of(o), o->font, o->point_size, o->attr, ctx->ppi_y);
    if (!em) return;
    int h = to_px(ctx->ppi_y, o->rect.bottom) - to_px(ctx->ppi_y, o->rect.top) + 1;
    if (2 * h < 3 * em)
        o->data_flags |= DF_SINGLELINE;
    else
        o->data_flags &= uint16_t(~DF_SINGLELINE);
}

void fit_label_measure(const FORMCONTEXT* ctx, LABELOBJECT* l) {
    if (!l->text_len) return;
    int widest, total;
    if (!label_extent(ctx, l, &widest, &total)) return;
    PAGERECORD* p = l->page;
    int pw = to_px(ctx->ppi_x, p->width), ph = to_px(ctx->ppi_y, p->height);
    int left = to_px(ctx->ppi_x, l->rect.left), top = to_px(ctx->ppi_y, l->rect.top);
    uint16_t r = px_start(ctx->ppi_x, limit_px(left + std::max(widest, 1) - 1, pw));
    uint16_t b = px_start(ctx->ppi_y, limit_px(top + std::max(total, 1) - 1, ph));
    l->rect.right = std::max(std::min(r, p->width), l->rect.left);
    l->rect.bottom = std::max(std::min(b, p->height), l->rect.top);
}

uint16_t fit_label_break(const FORMCONTEXT* ctx, LABELOBJECT* l) {
    Measurer m(form_of(l), l->font, l->point_size, l->attr, ctx->ppi_y);
    if (!m.ok()) return 0;
    int avail = to_px(ctx->ppi_x, l->rect.right) - to_px(ctx->ppi_x, l->rect.left) + 1;
    std::string src(label_text(l), l->text_len);
    for (size_t at; (at = src.find("\r\r\n")) != std::string::npos;) src.erase(at, 3);
    std::string out;
    size_t i = 0;
    while (i <= src.size()) {
        size_t end = i;
        while (end < src.size() && src[end] != '\r' && src[end] != '\n') ++end;
        // One paragraph [i, end): the words as DrawText joins them.
        std::string line;
        size_t w = i;
        while (w <= end) {
            size_t j = src.find(' ', w);
            if (j == std::string::npos || j > end) j = end;
            std::string word = src.substr(w, j - w);
            std::string trial = line.empty() ? word : line + " " + word;
            if (!line.empty() && m.width(trial) > avail) {
                out += "\r\r\n";
                line = word;
            } else {
                line = trial;
            }
            out.append(src, w, j - w);
            if (j < end) out += ' ';
            w = j + 1;
        }
        if (end >= src.size()) break;
        size_t sep = (src[end] == '\r' && end + 1 < src.size() && src[end + 1] == '\n') ? 2 : 1;
        out.append(src, end, sep);
        i = end + sep;
    }
    if (out.size() > kMaxLabelText) return 0;
    if (out.size() == l->text_len && std::memcmp(out.data(), label_text(l), out.size()) == 0) return 0;
    char* block = copy_text(form_of(l), out.data(), out.size());
    if (!block) return kNoMemory;
    if (!(l->flags2 & FH2_SHARED)) release(l->data);
    l->data = block;
    l->text_len = uint16_t(out.size());
    return 0;
}

void fit_label_height(const FORMCONTEXT* ctx, LABELOBJECT* l) {
    fit_label_break(ctx, l);
    if (!l->text_len) return;
    int widest, total;
    if (!label_extent(ctx, l, &widest, &total)) return;
    PAGERECORD* p = l->page;
    int ph = to_px(ctx->ppi_y, p->height), top = to_px(ctx->ppi_y, l->rect.top);
    uint16_t b = px_start(ctx->ppi_y, limit_px(top + std::max(total, 1) - 1, ph));
    l->rect.bottom = std::max(std::min(b, p->height), l->rect.top);
}

void place_label_at(const FORMCONTEXT* ctx, LABELOBJECT* l, uint16_t x, uint16_t y) {
    TextSize ts;
    if (!measure_text(form_of(l), l->font, l->point_size, l->attr, ctx->ppi_y, label_text(l), l->text_len, &ts))
        return;
    int offset = std::min(ts.ascent, 255);
    int py = to_px(ctx->ppi_y, y);
    int top = py - offset;
    if (top < 0) {
        top = 0;
        offset = std::min(py, 255);
    }
    int left = to_px(ctx->ppi_x, x);
    l->ref_offset = uint8_t(offset);
    l->rect.left = x;
    l->rect.top = px_start(ctx->ppi_y, top);
    l->rect.right = px_end(ctx->ppi_x, left + std::max(ts.width, 1) - 1);
    l->rect.bottom = px_end(ctx->ppi_y, top + std::max(ts.height, 1) - 1);
}

}  // namespace qxform

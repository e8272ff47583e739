// Windows metafiles and EPS previews.
//
// A metafile is the whole file, or a section of an EPS file. When it starts
// with the placeable key 0x9AC6CDD7 its 22-byte placeable header is skipped
// unread; the rest becomes a memory metafile, which the platform checks
// record by record (a malformed one gives -1).
//
// An EPS file with a preview starts with a 30-byte binary header: C5 D0 D3 C6,
// PostScript offset and length (4, 8), metafile offset and length (12, 16),
// TIFF offset and length (20, 24), checksum (28). The PostScript is never
// read. The metafile section is read when present, else the TIFF section as
// a TIFF whose offsets count from the section's start; neither gives -1.
#include <new>
#include <vector>

#include "image_internal.h"

namespace qx::image {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint32_t kEpsKey = 0xC6D3D0C5u;
constexpr size_t kPiece = 30000;

class Wmf : public Decoder {
public:
    explicit Wmf(Input& in) : in_(in) {}

    int header(Picture& pic) override {
        uint32_t size = in_.size(), key = 0;
        uint32_t start = 0;
        if (!in_.seek(0)) return kDataEnded;
        if (in_.le32(key) && key == kPlaceableKey) start = 22;
        if (size <= start || !in_.seek(start)) return kRefused;
        std::vector<uint8_t> block;
        try {
            block.resize(size - start);
        } catch (const std::bad_alloc&) {
            return kNoMemory;
        }
        for (size_t at = 0; at < block.size(); at += kPiece)
            if (!in_.bytes(block.data() + at, std::min(kPiece, block.size() - at))) return kDataEnded;
        pic.metafile = qxplat::SetMetaFileBits(uint32_t(block.size()), block.data());
        return pic.metafile ? kOk : kRefused;
    }

    int row(uint8_t*) override { return kRefused; }

private:
    Input& in_;
};

// An EPS file: the header step picks the preview and hands over to its reader.
class Eps : public Decoder {
public:
    explicit Eps(Input& in) : in_(in) {}

    int header(Picture& pic) override {
        uint8_t h[30];
        if (!in_.bytes(h, sizeof h) || le32(h) != kEpsKey) return kRefused;
        uint32_t wmf_at = le32(h + 12), wmf_len = le32(h + 16);
        uint32_t tif_at = le32(h + 20), tif_len = le32(h + 24);
        if (wmf_at && wmf_len) {
            in_.set_section(wmf_at, wmf_len);
            inner_ = make_wmf(in_);
        } else if (tif_at && tif_len) {
            in_.set_section(tif_at, tif_len);
            inner_ = make_tiff(in_);
        } else {
            return kRefused;
        }
        return inner_->header(pic);
    }

    int row(uint8_t* out) override { return inner_->row(out); }
    int runs(std::vector<uint32_t>& out) override { return inner_->runs(out); }

private:
    Input& in_;
    std::unique_ptr<Decoder> inner_;
};

}  // namespace

std::unique_ptr<Decoder> make_wmf(Input& in) { return std::make_unique<Wmf>(in); }
std::unique_ptr<Decoder> make_eps(Input& in) { return std::make_unique<Eps>(in); }

}  // namespace qx::image

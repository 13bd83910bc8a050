// Bitmaps: the pixels in their format, the drawing surface behind the handle, the canvas on
// it, BMP streams and the clipboard forms.
//
// The drawing layer draws on 32-bit (or monochrome) surfaces only. A 32-bit bitmap therefore
// keeps its pixels in the surface itself; a bitmap of another format keeps them twice, in its
// own rows (what ScanLine hands out) and in the surface (what the canvas draws on), and
// converts from whichever side was touched last when the other one is needed.
#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>

#include "platform/classlib/Graphics.h"
#include "platform/runtime/Resources.h"
#include "platform/runtime/Streams.h"
#include "platform/winapi/Clipboard.h"
#include "platform/winapi/GdiObjects.h"

namespace {

// Message of every EInvalidGraphic thrown when BMP data, a handle or a clipboard bitmap cannot be
// read.
const char* const InvalidBitmap = "Bitmap image is not valid";
// Larger pictures than this are refused when read (the program's are far smaller).
constexpr long long MaxDecodePixels = 1LL << 26;
// Run-length data can stand for far more pixels than it has bytes (a run of 255 in two, a
// skip of whole rows in four), but a picture larger than this many pixels per byte of its
// data, and than the floor below, is a damaged or hostile file: it is refused before anything
// is allocated for it.
constexpr long long MaxRlePixelsPerByte = 1024;
// The limit for run-length data is the larger of this floor and 1024 pixels per data byte. For
// example, 100 bytes of data allow max(1048576, 102400) = 1048576 pixels, and 4096 bytes allow
// 4194304.
constexpr long long MinRleLimit = 1LL << 20;

// Bits per pixel of a format's own rows. 15-bit pixels take a 16-bit word, and every other format
// not listed (pf32bit, pfDevice, pfCustom) counts as 32.
int BitCountOf(TPixelFormat format) {
    switch (format) {
    case pf1bit:
        return 1;
    case pf4bit:
        return 4;
    case pf8bit:
        return 8;
    case pf15bit:
    case pf16bit:
        return 16;
    case pf24bit:
        return 24;
    default:
        return 32;
    }
}

// Formats whose rows are 32-bit words, the same layout as the drawing surface, so pixels can be
// copied without conversion.
bool IsThirtyTwo(TPixelFormat format) {
    return format == pf32bit || format == pfDevice || format == pfCustom;
}

// Bytes per row rounded up to a multiple of 4. For example, width 3 at 24 bits gives (72 + 31) /
// 32 * 4 = 12 bytes (9 of pixels, 3 of padding), and width 5 at 1 bit gives 4.
std::size_t StrideOf(long long width, int bits) { return std::size_t((width * bits + 31) / 32 * 4); }

// Fills only the three colour bytes of the entry.
RGBQUAD Quad(BYTE r, BYTE g, BYTE b) {
    RGBQUAD q;
    q.rgbRed = r;
    q.rgbGreen = g;
    q.rgbBlue = b;
    return q;
}

// Packs an entry as 0x00RRGGBB with the top byte zero. For example, Quad(128, 0, 0) gives
// 0x800000.
GdiPixel QuadPixel(const RGBQUAD& q) {
    return (GdiPixel(q.rgbRed) << 16) | (GdiPixel(q.rgbGreen) << 8) | q.rgbBlue;
}

// The sixteen classic colours, then (for 256 entries) a colour cube and a grey ramp.
std::vector<RGBQUAD> DefaultPalette(TPixelFormat format) {
    // Index 0 is black and index 1 is white, so a set bit in a 1-bit row means white.
    if (format == pf1bit) return {Quad(0, 0, 0), Quad(255, 255, 255)};
    // Formats above 8 bits get no palette.
    if (format != pf4bit && format != pf8bit) return {};
    std::vector<RGBQUAD> palette = {
        Quad(0, 0, 0),       Quad(128, 0, 0),   Quad(0, 128, 0),   Quad(128, 128, 0),
        Quad(0, 0, 128),     Quad(128, 0, 128), Quad(0, 128, 128), Quad(128, 128, 128),
        Quad(192, 192, 192), Quad(255, 0, 0),   Quad(0, 255, 0),   Quad(255, 255, 0),
        Quad(0, 0, 255),     Quad(255, 0, 255), Quad(0, 255, 255), Quad(255, 255, 255)};
    if (format == pf4bit) return palette;
    // The 6x6x6 cube uses levels 0, 51, ..., 255 and adds 216 entries, making 232.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                palette.push_back(Quad(BYTE(r * 51), BYTE(g * 51), BYTE(b * 51)));
    // The grey ramp fills the last 24 entries with 8, 18, ..., 238.
    for (int i = 0; palette.size() < 256; ++i) {
        const BYTE v = BYTE(8 + i * 10);
        palette.push_back(Quad(v, v, v));
    }
    return palette;
}

// True only for a non-empty palette whose every entry is pure black or pure white, so a palette of
// two blacks also counts.
bool IsBlackAndWhite(const std::vector<RGBQUAD>& palette) {
    if (palette.empty()) return false;
    for (const RGBQUAD& q : palette) {
        const GdiPixel p = QuadPixel(q);
        if (p != 0 && p != 0xFFFFFF) return false;
    }
    return true;
}

// Nearest palette entry of a colour, remembered per colour.
class TNearest {
public:
    // Keeps a reference to the palette, which must outlive this object. The cache is only right
    // while that palette stays unchanged.
    explicit TNearest(const std::vector<RGBQUAD>& palette) : FPalette(palette) {}
    // The top byte is dropped before lookup. The result is the entry with the smallest squared RGB
    // distance, and on a tie the lower index wins because the test is strict. For example, with
    // the 1-bit palette 0x808080 is 3*128^2 = 49152 from black and 3*127^2 = 48387 from white, so
    // it maps to 1. An empty palette yields 0.
    BYTE operator()(GdiPixel p) {
        p &= 0xFFFFFF;
        if (auto it = FCache.find(p); it != FCache.end()) return it->second;
        int best = 0;
        long bestDistance = -1;
        const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
        for (std::size_t i = 0; i < FPalette.size(); ++i) {
            const int dr = r - FPalette[i].rgbRed, dg = g - FPalette[i].rgbGreen,
                      db = b - FPalette[i].rgbBlue;
            const long d = long(dr) * dr + long(dg) * dg + long(db) * db;
            if (bestDistance < 0 || d < bestDistance) {
                bestDistance = d;
                best = int(i);
            }
        }
        FCache.emplace(p, BYTE(best));
        return BYTE(best);
    }

private:
    const std::vector<RGBQUAD>& FPalette;
    std::unordered_map<GdiPixel, BYTE> FCache;
};

// Little-endian reads of 16- and 32-bit fields, as BMP headers store them.
std::uint32_t U16(const std::uint8_t* p) { return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
// Little-endian writes: the low byte is appended first.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Returns a default GdiSurface when no GdiBitmap is registered for the handle.
GdiSurface SurfaceOf(HBITMAP handle) {
    auto bitmap = GdiFind<GdiBitmap>(handle);
    return bitmap ? bitmap->Surface() : GdiSurface{};
}

} // namespace

// ---- The pixels ------------------------------------------------------------------------------

struct TBitmapImage {
    // Which copy holds the latest pixels. InSync means both agree, BitsNewer means the rows were
    // changed since the surface was last written, and SurfaceNewer means the surface was drawn on
    // since the rows were taken.
    enum TNewer { InSync, BitsNewer, SurfaceNewer };

    int Width = 0;
    int Height = 0;
    TPixelFormat Format = pfDevice;
    TBitmapHandleType HandleType = bmDIB;
    bool Mono = false; // the surface is a monochrome object
    std::vector<RGBQUAD> Palette;
    std::vector<std::uint8_t> Bits; // rows bottom-up, each padded to 4 bytes
    // Whether Bits currently holds the rows. It is false for 32-bit images once their surface
    // exists.
    bool HasBits = false;
    // Owned by the image. The destructor hands it to GdiDeleteObjectWhenFree.
    HBITMAP Handle = nullptr;
    TNewer Newer = InSync;

    TBitmapImage() = default;
    // Copying is forbidden because two copies would both delete Handle.
    TBitmapImage(const TBitmapImage&) = delete;
    TBitmapImage& operator=(const TBitmapImage&) = delete;
    ~TBitmapImage() {
        if (Handle) GdiDeleteObjectWhenFree(Handle);
    }

    // An image with either side zero has no surface and no rows.
    bool Empty() const { return Width <= 0 || Height <= 0; }
    // 32-bit formats keep their pixels in the surface alone.
    bool Shares() const { return !Mono && IsThirtyTwo(Format); }
    std::size_t Stride() const { return StrideOf(Width, BitCountOf(Format)); }
    // Copies the settings (not the pixels) of another image.
    void Like(const TBitmapImage& other) {
        Format = other.Format;
        HandleType = other.HandleType;
        Mono = other.Mono;
        Palette = other.Palette;
    }

    // Reads pixel x of a row in the format's layout as 0xRRGGBB. 1-bit rows take the most
    // significant bit first and 4-bit rows the high nibble first. A 5-bit channel is widened by
    // repeating its top bits, so 31 becomes 248 | 7 = 255 and 16 becomes 128 | 4 = 132.
    GdiPixel PixelAt(const std::uint8_t* row, int x) const {
        auto palette = [&](unsigned index) {
            // An index beyond the palette reads as black.
            return index < Palette.size() ? QuadPixel(Palette[index]) : 0u;
        };
        switch (Format) {
        case pf1bit:
            return palette((row[x >> 3] >> (7 - (x & 7))) & 1);
        case pf4bit:
            return palette((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        case pf8bit:
            return palette(row[x]);
        case pf15bit: {
            const std::uint32_t v = U16(row + 2 * x);
            const std::uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
            return ((r << 3 | r >> 2) << 16) | ((g << 3 | g >> 2) << 8) | (b << 3 | b >> 2);
        }
        case pf16bit: {
            const std::uint32_t v = U16(row + 2 * x);
            const std::uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
            return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
        }
        case pf24bit:
            return (GdiPixel(row[3 * x + 2]) << 16) | (GdiPixel(row[3 * x + 1]) << 8) | row[3 * x];
        default:
            // 32-bit formats return the whole word, top byte included.
            return U32(row + 4 * x);
        }
    }

    // The inverse of PixelAt. Indexed formats go through the nearest-colour lookup, 15- and 16-bit
    // formats drop the low bits of each channel, and 32-bit formats store p unchanged.
    void PutPixel(std::uint8_t* row, int x, GdiPixel p, TNearest& nearest) const {
        const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        switch (Format) {
        case pf1bit:
            // The bit is set when the nearest entry is any index other than 0.
            if (nearest(p))
                row[x >> 3] |= std::uint8_t(0x80 >> (x & 7));
            else
                row[x >> 3] &= std::uint8_t(~(0x80 >> (x & 7)));
            break;
        case pf4bit: {
            const std::uint8_t i = nearest(p);
            // Only this pixel's nibble is replaced; the neighbour sharing the byte keeps its
            // value.
            row[x >> 1] = (x & 1) ? std::uint8_t((row[x >> 1] & 0xF0) | i)
                                  : std::uint8_t((row[x >> 1] & 0x0F) | (i << 4));
            break;
        }
        case pf8bit:
            row[x] = nearest(p);
            break;
        case pf15bit: {
            const std::uint32_t v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
            row[2 * x] = std::uint8_t(v);
            row[2 * x + 1] = std::uint8_t(v >> 8);
            break;
        }
        case pf16bit: {
            const std::uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
            row[2 * x] = std::uint8_t(v);
            row[2 * x + 1] = std::uint8_t(v >> 8);
            break;
        }
        case pf24bit:
            row[3 * x] = std::uint8_t(b);
            row[3 * x + 1] = std::uint8_t(g);
            row[3 * x + 2] = std::uint8_t(r);
            break;
        default:
            std::memcpy(row + 4 * x, &p, 4);
            break;
        }
    }

    // The rows (in the format's layout) from a surface of the same size.
    void BitsFromSurface(const GdiSurface& surface) {
        // The rows are reallocated and zeroed. Surface row y lands at Bits row Height-1-y, which
        // keeps Bits bottom-up.
        const std::size_t stride = Stride();
        Bits.assign(stride * std::size_t(Height), 0);
        HasBits = true;
        // One cache per call, so repeated colours on the surface cost a single palette search.
        TNearest nearest(Palette);
        for (int y = 0; y < Height; ++y) {
            const GdiPixel* in = surface.Row(y);
            std::uint8_t* row = &Bits[std::size_t(Height - 1 - y) * stride];
            // 32-bit formats copy the words as they are, top byte included.
            if (IsThirtyTwo(Format)) {
                std::memcpy(row, in, std::size_t(Width) * 4);
                continue;
            }
            for (int x = 0; x < Width; ++x)
                PutPixel(row, x, in[x], nearest);
        }
    }

    // Does nothing without a surface or without rows. Rows are read in reverse order, the mirror
    // of BitsFromSurface.
    void BitsToSurface() {
        const GdiSurface surface = SurfaceOf(Handle);
        if (!surface.IsValid() || !HasBits) return;
        const std::size_t stride = Stride();
        for (int y = 0; y < Height; ++y) {
            const std::uint8_t* row = &Bits[std::size_t(Height - 1 - y) * stride];
            GdiPixel* out = surface.Row(y);
            // A monochrome surface always takes the per-pixel path, even for 32-bit rows, because
            // each pixel must pass through GdiMonoPixel.
            if (!surface.Mono && IsThirtyTwo(Format)) {
                std::memcpy(out, row, std::size_t(Width) * 4);
                continue;
            }
            for (int x = 0; x < Width; ++x) {
                const GdiPixel p = PixelAt(row, x) & 0xFFFFFF;
                out[x] = surface.Mono ? GdiMonoPixel(GdiPixelToColor(p)) : p;
            }
        }
    }

    // Makes the surface when there is none (from the rows when there are some); false for an
    // empty image.
    bool MakeSurface() {
        // An existing surface is kept as it is, and the caller decides whether it needs
        // refreshing.
        if (Handle) return true;
        if (Empty()) return false;
        if (Mono) {
            // A monochrome image gets a one-plane, one-bit object. Every other image gets a 32-bit
            // section.
            Handle = CreateBitmap(Width, Height, 1, 1, nullptr);
        } else {
            BITMAPINFO info{};
            info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
            info.bmiHeader.biWidth = Width;
            info.bmiHeader.biHeight = Height; // bottom-up, as the rows of a BMP file
            info.bmiHeader.biPlanes = 1;
            info.bmiHeader.biBitCount = 32;
            info.bmiHeader.biCompression = BI_RGB;
            void* bits = nullptr;
            Handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        }
        if (!Handle) throw EOutOfMemory("Out of system resources");
        // Existing rows are pushed onto the new surface. For formats that share, the rows are then
        // dropped, because from now on the surface is their only copy.
        if (HasBits) {
            BitsToSurface();
            if (Shares()) {
                Bits.clear();
                Bits.shrink_to_fit();
                HasBits = false;
            }
        }
        Newer = InSync;
        return true;
    }

    // The surface, up to date, for reading it.
    HBITMAP ForRead() {
        // Returns null for an empty image. Otherwise pending row changes are copied onto the
        // surface first.
        if (!MakeSurface()) return nullptr;
        if (HasBits && Newer == BitsNewer) BitsToSurface();
        Newer = InSync;
        return Handle;
    }
    // The surface, up to date, for drawing on it: the rows are stale from now on.
    HBITMAP ForWrite() {
        HBITMAP handle = ForRead();
        // Formats that share have no second copy to go stale, so Newer stays InSync for them.
        if (handle && !Shares()) Newer = SurfaceNewer;
        return handle;
    }
    // The start of a row of the format's layout, for changing it.
    std::uint8_t* RowForWrite(int row) {
        // For formats that share, the pointer goes straight into the surface row at 4 bytes per
        // pixel. Row 0 here is the same row as Bits row Height-1 elsewhere.
        if (Shares()) {
            MakeSurface();
            return reinterpret_cast<std::uint8_t*>(SurfaceOf(Handle).Row(row));
        }
        // The rows are refreshed from the surface when they are missing or older. With neither a
        // surface nor rows, a zeroed set is created.
        if (Handle && (!HasBits || Newer == SurfaceNewer))
            BitsFromSurface(SurfaceOf(Handle));
        else if (!HasBits) {
            Bits.assign(Stride() * std::size_t(Height), 0);
            HasBits = true;
        }
        // Set before returning so the next ForRead copies whatever the caller writes through the
        // pointer back onto the surface.
        Newer = BitsNewer;
        return &Bits[std::size_t(Height - 1 - row) * Stride()];
    }
    // The rows as they are now, in the format's layout (bottom-up).
    std::vector<std::uint8_t> CurrentBits() {
        // The rows as a copy, bottom-up in the format's layout. An empty image gives an empty
        // vector.
        if (Empty()) return {};
        if (Handle && (Shares() || !HasBits || Newer == SurfaceNewer)) {
            // For formats that share, the conversion goes into a temporary image so this one keeps
            // no row copy. The temporary has no Handle, so its destructor deletes nothing.
            if (Shares()) {
                TBitmapImage copy;
                copy.Width = Width;
                copy.Height = Height;
                copy.Like(*this);
                copy.BitsFromSurface(SurfaceOf(Handle));
                return std::move(copy.Bits);
            }
            BitsFromSurface(SurfaceOf(Handle));
            Newer = InSync;
        }
        // With no surface and no rows, the pixels are all zero.
        if (!HasBits) return std::vector<std::uint8_t>(Stride() * std::size_t(Height), 0);
        return Bits;
    }
};

// ---- BMP -------------------------------------------------------------------------------------

namespace {

// What a device-independent bitmap's headers say.
struct TDibInfo {
    int Width = 0;
    int Height = 0;
    // Set when the header height is negative, meaning the first stored row is the top one.
    bool TopDown = false;
    int BitCount = 0;
    DWORD Compression = BI_RGB;
    DWORD Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::vector<RGBQUAD> Palette;
    // Offset from the start of the data passed to ParseDib, file header included when there is
    // one.
    std::size_t BitsOffset = 0;
    std::size_t BitsSize = 0; // the bytes from BitsOffset to the end of the data
};

// Compression code treated like BI_BITFIELDS, but with a fourth (alpha) mask stored after a
// 40-byte header.
constexpr DWORD BiAlphaBitfields = 6;

// The sizes of the core header (12), the info header (40), its 52- and 56-byte extensions, and the
// V4 (108) and V5 (124) headers.
bool ValidHeaderSize(DWORD size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Checks the headers and fills info, returning false for anything it cannot decode. heightScale
// divides the stored height: with 2, a header height of 64 gives 32 rows, and the bytes after
// those rows can then be located by DecodeDibPixels.
bool ParseDib(const std::uint8_t* data, std::size_t size, bool fileHeader, int heightScale, TDibInfo& info) {
    std::size_t at = 0;
    std::size_t offBits = 0;
    if (fileHeader) {
        // The file header is 14 bytes, starts with 'BM' and holds the pixel-data offset at byte
        // 10.
        if (size < 14 || data[0] != 'B' || data[1] != 'M') return false;
        offBits = U32(data + 10);
        at = 14;
    }
    // The subtraction cannot wrap, because at is 14 only after size was checked to be at least 14.
    if (size - at < 4) return false;
    const DWORD headerSize = U32(data + at);
    if (!ValidHeaderSize(headerSize) || headerSize > size - at) return false;
    const std::uint8_t* h = data + at;
    long long width = 0, height = 0;
    std::uint32_t planes = 0, bits = 0, clrUsed = 0;
    DWORD compression = BI_RGB;
    const bool core = headerSize == 12;
    // The core header has 16-bit unsigned dimensions and no compression, palette-count or mask
    // fields.
    if (core) {
        width = U16(h + 4);
        height = U16(h + 6);
        planes = U16(h + 8);
        bits = U16(h + 10);
    } else {
        width = std::int32_t(U32(h + 4));
        height = std::int32_t(U32(h + 8));
        planes = U16(h + 12);
        bits = U16(h + 14);
        compression = U32(h + 16);
        clrUsed = U32(h + 32);
        // Headers of 52 bytes or more carry the colour masks inside the header itself.
        if (headerSize >= 52)
            for (int i = 0; i < 3; ++i)
                info.Masks[i] = U32(h + 40 + 4 * i);
        if (headerSize >= 56) info.Masks[3] = U32(h + 52);
    }
    if (planes != 1) return false;
    const bool topDown = height < 0;
    if (topDown) height = -height;
    height /= heightScale;
    // The product is taken in long long, so two 31-bit sides cannot overflow it.
    if (width <= 0 || height <= 0 || width * height > MaxDecodePixels) return false;
    // Only these bit-count and compression pairs are accepted. Run-length data must be bottom-up.
    switch (compression) {
    case BI_RGB:
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
        break;
    case BI_RLE8:
        if (bits != 8 || topDown) return false;
        break;
    case BI_RLE4:
        if (bits != 4 || topDown) return false;
        break;
    case BI_BITFIELDS:
    case BiAlphaBitfields:
        if (bits != 16 && bits != 32) return false;
        break;
    default:
        return false;
    }
    std::size_t pos = at + headerSize;
    // With a plain 40-byte header, the masks follow it: 3 DWORDs for BI_BITFIELDS, 4 for the alpha
    // variant.
    if ((compression == BI_BITFIELDS || compression == BiAlphaBitfields) && headerSize == 40) {
        const int count = compression == BI_BITFIELDS ? 3 : 4;
        if (size - pos < std::size_t(4 * count)) return false;
        for (int i = 0; i < count; ++i)
            info.Masks[i] = U32(data + pos + 4 * i);
        pos += std::size_t(4 * count);
    }
    // Uncompressed 16-bit data always means 5-5-5 and 32-bit data means 8-8-8-8, replacing any
    // masks a larger header carried.
    if (compression == BI_RGB || compression == BI_RLE8 || compression == BI_RLE4) {
        if (bits == 16) {
            info.Masks[0] = 0x7C00, info.Masks[1] = 0x03E0, info.Masks[2] = 0x001F, info.Masks[3] = 0;
        } else if (bits == 32) {
            info.Masks[0] = 0xFF0000, info.Masks[1] = 0xFF00, info.Masks[2] = 0xFF,
            info.Masks[3] = 0xFF000000;
        }
    } else if ((info.Masks[0] | info.Masks[1] | info.Masks[2]) == 0) {
        return false;
    }
    // Core headers store 3-byte palette entries; all others store 4 bytes.
    const std::size_t entrySize = core ? 3 : 4;
    if (clrUsed > 65536) return false;
    std::size_t entries = clrUsed;
    if (bits <= 8) {
        // A count of 0 means the full 2^bits entries. A larger count than that is refused.
        if (entries == 0) entries = std::size_t(1) << bits;
        if (entries > (std::size_t(1) << bits)) return false;
        if ((size - pos) / entrySize < entries) return false;
        info.Palette.resize(entries);
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* q = data + pos + i * entrySize;
            // Entries are stored as blue, green, red.
            info.Palette[i] = Quad(q[2], q[1], q[0]);
        }
    }
    // For more than 8 bits the colour table is not read, but its clrUsed entries are still
    // skipped.
    if ((size - pos) / entrySize < entries) return false;
    pos += entries * entrySize;
    std::size_t bitsOffset = pos;
    // The file header's offset can only move the pixels later than the end of the palette, never
    // earlier, and it must stay within the data.
    if (fileHeader && offBits > pos) {
        if (offBits > size) return false;
        bitsOffset = offBits;
    }
    info.Width = int(width);
    info.Height = int(height);
    info.TopDown = topDown;
    info.BitCount = int(bits);
    info.Compression = compression;
    info.BitsOffset = bitsOffset;
    info.BitsSize = size - bitsOffset;
    // Uncompressed rows must all be present. For example, width 3 at 24 bits and height 2 needs 12
    // * 2 = 24 bytes.
    if (compression != BI_RLE8 && compression != BI_RLE4 &&
        StrideOf(width, int(bits)) * std::size_t(height) > info.BitsSize)
        return false;
    // A run-length picture above the limit is refused here, before DecodeRle allocates its rows.
    if ((compression == BI_RLE8 || compression == BI_RLE4) &&
        width * height > std::max(MinRleLimit, MaxRlePixelsPerByte * (long long)info.BitsSize))
        return false;
    return true;
}

// Unpacks run-length encoded rows (bottom-up) into plain 4- or 8-bit rows.
bool DecodeRle(const std::uint8_t* src, std::size_t n, int width, int height, bool rle4,
               std::vector<std::uint8_t>& out) {
    // The output rows are in stored order, so y = 0 is the bottom row. They are zeroed, so pixels
    // skipped by deltas or never written read as index 0.
    const std::size_t stride = StrideOf(width, rle4 ? 4 : 8);
    out.assign(stride * std::size_t(height), 0);
    std::size_t i = 0;
    long long x = 0, y = 0;
    // Pixels past the right edge or the last row are dropped, but x still advances.
    auto put = [&](unsigned v) {
        if (x >= 0 && x < width && y < height) {
            std::uint8_t* row = &out[std::size_t(y) * stride];
            if (rle4)
                row[x / 2] |= (x & 1) ? std::uint8_t(v & 15) : std::uint8_t((v & 15) << 4);
            else
                row[x] = std::uint8_t(v);
        }
        ++x;
    };
    for (;;) {
        // The loop keeps i <= n, so this subtraction cannot wrap.
        if (n - i < 2) return false;
        const unsigned count = src[i++], code = src[i++];
        // An encoded run repeats code count times. In 4-bit data the high and low nibbles
        // alternate, so count 5 with code 0x12 gives 1, 2, 1, 2, 1.
        if (count) {
            for (unsigned k = 0; k < count; ++k)
                put(rle4 ? ((k & 1) ? code & 15 : code >> 4) : code);
        } else if (code == 0) {
            // End of line: x goes back to 0, and decoding ends once the row count is passed.
            x = 0;
            if (++y >= height) return true;
        } else if (code == 1) {
            // End of bitmap: the remaining pixels stay zero.
            return true;
        } else if (code == 2) {
            // A delta moves right by the first byte and up by the second.
            if (n - i < 2) return false;
            x += src[i++];
            y += src[i++];
            if (y >= height) return true;
        } else {
            // An absolute run holds code literal pixels, padded to an even byte count. With 4 bits
            // and code 5 it takes 3 bytes, and i advances by 4.
            const std::size_t bytes = rle4 ? (code + 1) / 2 : code;
            if (n - i < bytes) return false;
            for (unsigned k = 0; k < code; ++k)
                put(rle4 ? ((k & 1) ? src[i + k / 2] & 15 : src[i + k / 2] >> 4) : src[i + k]);
            i += bytes + (bytes & 1);
            if (i > n) return false;
        }
    }
}

// One colour component by its mask, scaled to 0..255.
std::uint32_t MaskComponent(std::uint32_t value, std::uint32_t mask) {
    // A zero mask gives 0, so an absent alpha mask yields alpha 0.
    if (!mask) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t top = mask >> shift;
    const std::uint32_t v = (value & mask) >> shift;
    // The component is scaled by its mask's width. For example, mask 0x7C00 has shift 10 and top
    // 31, so 31 gives 255 and 16 gives 16 * 255 / 31 = 131. A full 8-bit mask such as 0xFF00
    // passes the value through unchanged.
    if (top == 0xFF) return v;
    return std::uint32_t((unsigned long long)v * 255 / top);
}

// The rows of the pixel data, bottom-up and uncompressed, with their stride.
bool PlainRows(const std::uint8_t* data, const TDibInfo& info, std::vector<std::uint8_t>& rows) {
    const std::uint8_t* bits = data + info.BitsOffset;
    const std::size_t stride = StrideOf(info.Width, info.BitCount);
    // Run-length rows use the same stride, because ParseDib allows RLE4 only at 4 bits and RLE8
    // only at 8.
    if (info.Compression == BI_RLE8 || info.Compression == BI_RLE4)
        return DecodeRle(bits, info.BitsSize, info.Width, info.Height, info.Compression == BI_RLE4, rows);
    rows.resize(stride * std::size_t(info.Height));
    for (int y = 0; y < info.Height; ++y) {
        // Top-down sources are flipped so row 0 of the result is always the bottom row.
        const int from = info.TopDown ? info.Height - 1 - y : y;
        std::memcpy(&rows[std::size_t(y) * stride], bits + std::size_t(from) * stride, stride);
    }
    return true;
}

// A pixel of a source row as 0xAARRGGBB.
GdiPixel SourcePixel(const TDibInfo& info, const std::uint8_t* row, int x) {
    // Indexed and 24-bit pixels come back with alpha 0. Only 16- and 32-bit pixels get an alpha
    // byte, and only from their mask.
    auto palette = [&](unsigned i) { return i < info.Palette.size() ? QuadPixel(info.Palette[i]) : 0u; };
    switch (info.BitCount) {
    case 1:
        return palette((row[x >> 3] >> (7 - (x & 7))) & 1);
    case 4:
        return palette((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
    case 8:
        return palette(row[x]);
    case 24:
        return (GdiPixel(row[3 * x + 2]) << 16) | (GdiPixel(row[3 * x + 1]) << 8) | row[3 * x];
    default: {
        const std::uint32_t v = info.BitCount == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
        return (MaskComponent(v, info.Masks[3]) << 24) | (MaskComponent(v, info.Masks[0]) << 16) |
               (MaskComponent(v, info.Masks[1]) << 8) | MaskComponent(v, info.Masks[2]);
    }
    }
}

// Builds an image holding rows only. The surface is made from them on first use through
// MakeSurface.
std::unique_ptr<TBitmapImage> DecodeBmp(const std::uint8_t* data, std::size_t size, bool fileHeader) {
    TDibInfo info;
    if (!ParseDib(data, size, fileHeader, 1, info)) return nullptr;
    std::vector<std::uint8_t> rows;
    if (!PlainRows(data, info, rows)) return nullptr;
    auto image = std::make_unique<TBitmapImage>();
    image->Width = info.Width;
    image->Height = info.Height;
    const DWORD* m = info.Masks;
    switch (info.BitCount) {
    case 1:
    case 4:
    case 8:
        image->Format = info.BitCount == 1 ? pf1bit : info.BitCount == 4 ? pf4bit : pf8bit;
        image->Palette = info.Palette;
        // A 1-bit picture with any colour other than black or white stays pf1bit but not Mono, so
        // it is drawn on a 32-bit surface with its own colours.
        image->Mono = info.BitCount == 1 && IsBlackAndWhite(info.Palette);
        image->Bits = std::move(rows);
        break;
    case 24:
        image->Format = pf24bit;
        image->Bits = std::move(rows);
        break;
    case 16:
        // 16-bit data keeps its rows only for the 5-5-5 and 5-6-5 layouts. Any other masks fall
        // through to a 32-bit conversion.
        if (m[0] == 0x7C00 && m[1] == 0x03E0 && m[2] == 0x001F) {
            image->Format = pf15bit;
            image->Bits = std::move(rows);
            break;
        }
        if (m[0] == 0xF800 && m[1] == 0x07E0 && m[2] == 0x001F) {
            image->Format = pf16bit;
            image->Bits = std::move(rows);
            break;
        }
        [[fallthrough]];
    default:
        image->Format = pf32bit;
        // Standard 8-8-8 masks are kept raw, along with the stored top byte, whether or not an
        // alpha mask was given.
        if (info.BitCount == 32 && m[0] == 0xFF0000 && m[1] == 0xFF00 && m[2] == 0xFF &&
            (m[3] == 0xFF000000 || m[3] == 0)) {
            image->Bits = std::move(rows);
        } else {
            // Every other layout is converted pixel by pixel into 0xAARRGGBB words, keeping the
            // bottom-up row order.
            const std::size_t from = StrideOf(info.Width, info.BitCount), to = image->Stride();
            image->Bits.assign(to * std::size_t(info.Height), 0);
            for (int y = 0; y < info.Height; ++y)
                for (int x = 0; x < info.Width; ++x) {
                    const GdiPixel p = SourcePixel(info, &rows[std::size_t(y) * from], x);
                    std::memcpy(&image->Bits[std::size_t(y) * to + 4 * std::size_t(x)], &p, 4);
                }
        }
        break;
    }
    image->HasBits = true;
    image->Newer = TBitmapImage::BitsNewer;
    return image;
}

// The BMP file of an image: 24 bits for device bitmaps, the format's own layout otherwise.
std::vector<std::uint8_t> EncodeBmp(TBitmapImage& image) {
    // pfDevice and pfCustom are repacked to 24 bits, which drops the top byte. pf32bit is written
    // as 32-bit BI_RGB.
    std::vector<std::uint8_t> rows = image.CurrentBits();
    int bits = BitCountOf(image.Format);
    if (image.Format == pfDevice || image.Format == pfCustom) {
        bits = 24;
        const std::size_t from = image.Stride(), to = StrideOf(image.Width, 24);
        std::vector<std::uint8_t> packed(to * std::size_t(image.Height), 0);
        for (int y = 0; y < image.Height; ++y)
            for (int x = 0; x < image.Width; ++x)
                std::memcpy(&packed[std::size_t(y) * to + 3 * std::size_t(x)],
                            &rows[std::size_t(y) * from + 4 * std::size_t(x)], 3);
        rows = std::move(packed);
    }
    // pf16bit is written as BI_BITFIELDS with 5-6-5 masks. pf15bit is written as plain 16-bit
    // data, which ParseDib reads back as 5-5-5.
    const bool bitfields = image.Format == pf16bit;
    const std::size_t paletteEntries = bits <= 8 ? image.Palette.size() : 0;
    // The offset is the 14-byte file header, plus the 40-byte info header, plus 12 bytes of masks,
    // plus 4 bytes per palette entry. For example, pf8bit with 256 entries gives 14 + 40 + 1024 =
    // 1078.
    const std::size_t offBits = 14 + 40 + (bitfields ? 12 : 0) + paletteEntries * 4;
    std::vector<std::uint8_t> out;
    out.reserve(offBits + rows.size());
    out.push_back('B');
    out.push_back('M');
    // The total file size, followed by the reserved field.
    Put32(out, std::uint32_t(offBits + rows.size()));
    Put32(out, 0);
    Put32(out, std::uint32_t(offBits));
    Put32(out, 40);
    Put32(out, std::uint32_t(image.Width));
    Put32(out, std::uint32_t(image.Height));
    Put16(out, 1);
    Put16(out, std::uint32_t(bits));
    Put32(out, bitfields ? BI_BITFIELDS : BI_RGB);
    // The image size, then the resolutions left at 0, the colour count, and the important-colour
    // count left at 0.
    Put32(out, std::uint32_t(rows.size()));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, std::uint32_t(paletteEntries));
    Put32(out, 0);
    if (bitfields) {
        Put32(out, 0xF800);
        Put32(out, 0x07E0);
        Put32(out, 0x001F);
    }
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        const RGBQUAD& q = image.Palette[i];
        out.push_back(q.rgbBlue);
        out.push_back(q.rgbGreen);
        out.push_back(q.rgbRed);
        out.push_back(0);
    }
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// How many bytes the BMP whose file and info headers are at head takes; 0 when the headers
// are not acceptable. available bounds what a compressed image without a size may take.
std::size_t BmpTotalSize(const std::uint8_t* head, std::size_t available) {
    // head must hold the 14-byte file header and the whole info header. Only size fields are
    // checked here; ParseDib checks the rest.
    const DWORD headerSize = U32(head + 14);
    const std::uint8_t* h = head + 14;
    const bool core = headerSize == 12;
    long long width = 0, height = 0;
    std::uint32_t bits = 0, clrUsed = 0, sizeImage = 0;
    DWORD compression = BI_RGB;
    if (core) {
        width = U16(h + 4);
        height = U16(h + 6);
        bits = U16(h + 10);
    } else {
        width = std::int32_t(U32(h + 4));
        height = std::int32_t(U32(h + 8));
        bits = U16(h + 14);
        compression = U32(h + 16);
        sizeImage = U32(h + 20);
        clrUsed = U32(h + 32);
    }
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width * height > MaxDecodePixels || bits > 32 || clrUsed > 65536)
        return 0;
    std::size_t end = 14 + headerSize;
    // Masks stored after a 40-byte header are counted, as ParseDib reads them.
    if ((compression == BI_BITFIELDS || compression == BiAlphaBitfields) && headerSize == 40)
        end += compression == BI_BITFIELDS ? 12 : 16;
    std::size_t entries = clrUsed;
    // A full palette is assumed only when clrUsed is 0 and the depth is at most 8. clrUsed entries
    // still count above 8 bits.
    if (bits <= 8 && entries == 0) entries = std::size_t(1) << bits;
    end += entries * (core ? 3 : 4);
    const std::size_t offBits = U32(head + 10);
    const std::size_t start = std::max(end, offBits);
    // Run-length size comes from biSizeImage when set, otherwise from the file-size field when it
    // is plausible, otherwise from everything available.
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        if (sizeImage) return start + sizeImage;
        const std::size_t fileSize = U32(head + 2);
        if (fileSize > start && fileSize <= available) return fileSize;
        return std::max(available, start);
    }
    // Uncompressed: the start plus full rows. For example, an 8-bit 10x10 picture with a 40-byte
    // header ends at 14 + 40 + 1024 + 12 * 10 = 1198.
    return start + StrideOf(width, int(bits)) * std::size_t(height);
}

} // namespace

// Decodes to top-down 0xAARRGGBB pixels. maskOffset is where the bytes after the colour rows
// begin, measured as uncompressed rows.
bool kov_graphics_detail::DecodeDibPixels(const std::uint8_t* data, std::size_t size, bool fileHeader,
                                          int heightScale, int& width, int& height,
                                          std::vector<std::uint32_t>& pixels, bool& hasAlpha,
                                          std::size_t& maskOffset) {
    TDibInfo info;
    if (!ParseDib(data, size, fileHeader, heightScale, info)) return false;
    std::vector<std::uint8_t> rows;
    if (!PlainRows(data, info, rows)) return false;
    width = info.Width;
    height = info.Height;
    const std::size_t stride = StrideOf(info.Width, info.BitCount);
    maskOffset = info.BitsOffset + stride * std::size_t(info.Height);
    pixels.assign(std::size_t(width) * std::size_t(height), 0);
    hasAlpha = false;
    // Alpha is kept only for 32-bit data with a non-zero alpha mask. For anything else the top
    // byte is cleared, and hasAlpha reports whether any kept alpha is non-zero.
    const bool alpha = info.BitCount == 32 && info.Masks[3] != 0;
    for (int y = 0; y < height; ++y) {
        // Source rows are bottom-up, so output row y reads row height-1-y.
        const std::uint8_t* row = &rows[std::size_t(height - 1 - y) * stride];
        for (int x = 0; x < width; ++x) {
            GdiPixel p = SourcePixel(info, row, x);
            if (!alpha) p &= 0xFFFFFF;
            if (p >> 24) hasAlpha = true;
            pixels[std::size_t(y) * width + x] = p;
        }
    }
    return true;
}

// ---- The bitmap's canvas ---------------------------------------------------------------------

class TBitmapCanvas : public TCanvas {
    KOV_CLASS(TBitmapCanvas, TCanvas)
public:
    // Holds a raw pointer to the owning bitmap. The bitmap destroys its canvas before its image.
    explicit TBitmapCanvas(TBitmap* bitmap) : FBitmap(bitmap) {}
    ~TBitmapCanvas() override { FreeContext(); }

    // Lets go of the memory context (and with it the bitmap object).
    void FreeContext() {
        // The handle is cleared first. The previous object is then put back so the surface is no
        // longer selected when the context is deleted.
        if (!HandleAllocated()) return;
        HDC dc = HandleValue();
        SetHandle(nullptr);
        if (FOldBitmap) SelectObject(dc, FOldBitmap);
        FOldBitmap = nullptr;
        DeleteDC(dc);
    }
    // The context for reading the bitmap's pixels.
    HDC SourceDC() {
        // ForRead comes after the context exists, so pending row changes reach the surface the
        // context already holds.
        if (!HandleAllocated()) CreateHandle();
        FBitmap->FImage->ForRead();
        return HandleValue();
    }
    void Changed() override {
        inherited::Changed();
        // Tells the bitmap, which also drops its mask built from the old pixels.
        FBitmap->Changed(FBitmap);
    }

protected:
    void CreateHandle() override {
        // A memory context compatible with the screen. For an empty image nothing is selected and
        // FOldBitmap stays null.
        HDC dc = CreateCompatibleDC(nullptr);
        if (HBITMAP surface = FBitmap->FImage->ForRead()) FOldBitmap = SelectObject(dc, surface);
        SetHandle(dc);
    }
    void RequiredState(TCanvasState state) override {
        inherited::RequiredState(state);
        // Any state the canvas needs marks the surface as the newer copy, because drawing may
        // follow.
        FBitmap->FImage->ForWrite();
    }

private:
    TBitmap* FBitmap;
    HGDIOBJ FOldBitmap = nullptr;
};

// ---- TBitmap -------------------------------------------------------------------------------

TBitmap::TBitmap() : FImage(std::make_unique<TBitmapImage>()) {}

TBitmap::~TBitmap() {
    // The canvas goes first so its context releases the surface before the image deletes it.
    FCanvas.reset();
    FreeMask();
    FImage.reset();
}

void TBitmap::ReleaseCanvasContext() {
    if (FCanvas) FCanvas->FreeContext();
}

// Deletion is deferred through GdiDeleteObjectWhenFree. Clearing FMaskValid makes GetMaskHandle
// rebuild the mask.
void TBitmap::FreeMask() {
    if (FMaskHandle) GdiDeleteObjectWhenFree(FMaskHandle);
    FMaskHandle = nullptr;
    FMaskValid = false;
}

void TBitmap::ReplaceImage(std::unique_ptr<TBitmapImage> image) {
    // The canvas's context still has the old surface selected, so it is freed before the old image
    // is destroyed. Callers send Changed themselves.
    ReleaseCanvasContext();
    FreeMask();
    FImage = std::move(image);
}

void TBitmap::Changed(TObject* sender) {
    FreeMask();
    inherited::Changed(sender);
}

void TBitmap::Assign(TPersistent* source) {
    // Assigning null leaves an empty bitmap.
    if (source == nullptr) {
        ReplaceImage(std::make_unique<TBitmapImage>());
        Changed(this);
        return;
    }
    if (auto* bitmap = dynamic_cast<TBitmap*>(source)) {
        if (bitmap == this) return;
        // The source's rows are copied in its own format, so the two bitmaps never share a
        // surface. Self-assignment does nothing.
        auto image = std::make_unique<TBitmapImage>();
        image->Width = bitmap->FImage->Width;
        image->Height = bitmap->FImage->Height;
        image->Like(*bitmap->FImage);
        if (!image->Empty()) {
            image->Bits = bitmap->FImage->CurrentBits();
            image->HasBits = true;
            image->Newer = TBitmapImage::BitsNewer;
        }
        ReplaceImage(std::move(image));
        FTransparentColor = bitmap->FTransparentColor;
        FTransparentMode = bitmap->FTransparentMode;
        // The base setter is called only when the flags differ.
        if (GetTransparent() != bitmap->GetTransparent()) TGraphic::SetTransparent(bitmap->GetTransparent());
        Changed(this);
        return;
    }
    if (auto* graphic = dynamic_cast<TGraphic*>(source)) {
        // Another graphic is drawn onto a white background of its own size through the canvas. The
        // format stays the default pfDevice of a new image.
        auto image = std::make_unique<TBitmapImage>();
        image->Width = graphic->GetWidth();
        image->Height = graphic->GetHeight();
        ReplaceImage(std::move(image));
        if (!GetEmpty()) {
            TCanvas* canvas = GetCanvas();
            canvas->GetBrush()->SetColor(clWhite);
            canvas->FillRect(TRect{0, 0, GetWidth(), GetHeight()});
            canvas->Draw(0, 0, graphic);
        }
        Changed(this);
        return;
    }
    // Any other source goes to the base class.
    inherited::Assign(source);
}

bool TBitmap::GetEmpty() const { return FImage->Empty(); }
Integer TBitmap::GetWidth() const { return FImage->Width; }
Integer TBitmap::GetHeight() const { return FImage->Height; }
void TBitmap::SetWidth(Integer value) { SetSize(value, FImage->Height); }
void TBitmap::SetHeight(Integer value) { SetSize(FImage->Width, value); }

void TBitmap::SetSize(Integer width, Integer height) {
    // Negative sizes become 0. An unchanged size does nothing.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == FImage->Width && height == FImage->Height) return;
    if ((long long)width * height > GdiMaxBitmapPixels) throw EOutOfMemory("Out of system resources");
    auto image = std::make_unique<TBitmapImage>();
    image->Width = width;
    image->Height = height;
    image->Like(*FImage);
    // The overlapping top-left area is copied word by word between the surfaces. For example,
    // 100x50 resized to 80x60 copies 50 rows of 80 pixels. The rows are then rebuilt from the
    // surface on demand.
    if (!image->Empty() && !FImage->Empty()) {
        const GdiSurface from = SurfaceOf(FImage->ForRead());
        image->MakeSurface();
        const GdiSurface to = SurfaceOf(image->Handle);
        const int w = std::min(width, FImage->Width), h = std::min(height, FImage->Height);
        for (int y = 0; y < h; ++y)
            std::memcpy(to.Row(y), from.Row(y), std::size_t(w) * 4);
        image->Newer = TBitmapImage::SurfaceNewer;
    }
    ReplaceImage(std::move(image));
    Changed(this);
}

TCanvas* TBitmap::GetCanvas() {
    // Made on first use and kept across image replacements, since ReplaceImage only frees its
    // context.
    if (!FCanvas) FCanvas = std::make_unique<TBitmapCanvas>(this);
    return FCanvas.get();
}

HBITMAP TBitmap::GetHandle() {
    // The object may be selected into another context by the caller, so the canvas lets it go.
    if (FCanvas && FCanvas->GetLockCount() == 0) ReleaseCanvasContext();
    // Returned for writing, so the bitmap treats the surface as newer from now on.
    return FImage->ForWrite();
}

void TBitmap::SetHandle(HBITMAP value) {
    auto image = std::make_unique<TBitmapImage>();
    // The handle is adopted, and the image deletes it when replaced. Monochrome objects become
    // pf1bit and all others pfDevice. A handle that also answers as a DIB section is recorded as
    // bmDIB. If the query fails, the throw comes before ownership is taken.
    if (value) {
        BITMAP bm{};
        if (GetObjectA(value, sizeof(bm), &bm) <= 0) throw EInvalidGraphic(InvalidBitmap);
        DIBSECTION section{};
        image->Width = bm.bmWidth;
        image->Height = bm.bmHeight;
        image->Mono = bm.bmBitsPixel == 1;
        image->Format = image->Mono ? pf1bit : pfDevice;
        image->Palette = DefaultPalette(image->Format);
        image->HandleType =
            GetObjectA(value, sizeof(section), &section) == int(sizeof(section)) ? bmDIB : bmDDB;
        image->Handle = value;
        image->Newer = TBitmapImage::SurfaceNewer;
    }
    ReplaceImage(std::move(image));
    Changed(this);
}

HBITMAP TBitmap::ReleaseHandle() {
    // The pixels are pulled into rows before the surface is given away, so the bitmap keeps its
    // picture. The caller then owns the handle, and the next ForRead makes a new surface. Returns
    // null for an empty image or one with no surface.
    ReleaseCanvasContext();
    if (FImage->Empty() || !FImage->Handle) return nullptr;
    FImage->Bits = FImage->CurrentBits();
    FImage->HasBits = true;
    FImage->Newer = TBitmapImage::BitsNewer;
    HBITMAP handle = FImage->Handle;
    FImage->Handle = nullptr;
    return handle;
}

bool TBitmap::HandleAllocated() const { return FImage->Handle != nullptr; }

TBitmapHandleType TBitmap::GetHandleType() const { return FImage->HandleType; }

void TBitmap::SetHandleType(TBitmapHandleType value) {
    // Only the recorded type changes; the surface is left as it is.
    if (value == FImage->HandleType) return;
    FImage->HandleType = value;
    Changed(this);
}

HBITMAP TBitmap::GetMaskHandle() {
    // Built on demand from the current transparent colour, and dropped again by every Changed.
    if (!FMaskValid) Mask(GetTransparentColor());
    return FMaskHandle;
}

void TBitmap::SetMaskHandle(HBITMAP value) {
    // Takes ownership of value. A null value leaves the mask invalid, so the next GetMaskHandle
    // rebuilds it.
    if (FMaskHandle && FMaskHandle != value) GdiDeleteObjectWhenFree(FMaskHandle);
    FMaskHandle = value;
    FMaskValid = value != nullptr;
}

HBITMAP TBitmap::ReleaseMaskHandle() {
    // The caller owns the returned mask. The bitmap will build a new one when next asked.
    HBITMAP mask = GetMaskHandle();
    FMaskHandle = nullptr;
    FMaskValid = false;
    return mask;
}

// Builds a monochrome mask that is white where a pixel equals the key (ignoring the top byte) and
// black elsewhere. The key is converted to the surface's own pixel form, through GdiMonoPixel for
// monochrome surfaces. If either surface is not valid, FMaskValid stays false.
void TBitmap::Mask(TColor transparentColor) {
    if (FMaskHandle) GdiDeleteObjectWhenFree(FMaskHandle);
    FMaskHandle = nullptr;
    FMaskValid = false;
    if (GetEmpty()) return;
    const GdiSurface from = SurfaceOf(FImage->ForRead());
    FMaskHandle = CreateBitmap(FImage->Width, FImage->Height, 1, 1, nullptr);
    const GdiSurface to = SurfaceOf(FMaskHandle);
    if (!from.IsValid() || !to.IsValid()) return;
    const COLORREF rgb = COLORREF(ColorToRGB(transparentColor)) & 0xFFFFFF;
    const GdiPixel key = from.Mono ? GdiMonoPixel(rgb) : GdiColorToPixel(rgb);
    for (int y = 0; y < FImage->Height; ++y)
        for (int x = 0; x < FImage->Width; ++x)
            to.Row(y)[x] = (from.Row(y)[x] & 0xFFFFFF) == key ? 0xFFFFFF : 0;
    FMaskValid = true;
}

bool TBitmap::GetMonochrome() const { return FImage->Mono; }

void TBitmap::SetMonochrome(bool value) {
    if (value == FImage->Mono) return;
    // Turning monochrome off gives pfDevice.
    SetPixelFormat(value ? pf1bit : pfDevice);
}

TPixelFormat TBitmap::GetPixelFormat() const { return FImage->Format; }

void TBitmap::SetPixelFormat(TPixelFormat value) {
    const bool mono = value == pf1bit;
    // The work is skipped only when both the format and the monochrome state already match.
    // Setting pf1bit on a 1-bit image with a custom palette converts it to black and white.
    if (value == FImage->Format && mono == FImage->Mono) return;
    // The old palette is dropped for the format's default one. Formats that share copy surface
    // words; others map each surface pixel to the nearest default entry, so pf32bit to pf8bit
    // picks among the 256 default colours.
    auto image = std::make_unique<TBitmapImage>();
    image->Width = FImage->Width;
    image->Height = FImage->Height;
    image->Format = value;
    image->HandleType = FImage->HandleType;
    image->Palette = DefaultPalette(value);
    image->Mono = mono;
    if (!image->Empty()) {
        const GdiSurface from = SurfaceOf(FImage->ForRead());
        if (image->Shares()) {
            image->MakeSurface();
            const GdiSurface to = SurfaceOf(image->Handle);
            for (int y = 0; y < image->Height; ++y)
                std::memcpy(to.Row(y), from.Row(y), std::size_t(image->Width) * 4);
        } else {
            image->BitsFromSurface(from);
            image->Newer = TBitmapImage::BitsNewer;
        }
    }
    ReplaceImage(std::move(image));
    Changed(this);
}

void* TBitmap::GetScanLine(Integer row) {
    // Row 0 is the top row. The pointer addresses the format's own layout, 4 bytes per pixel for
    // 32-bit formats.
    if (row < 0 || row >= FImage->Height || FImage->Empty())
        throw EInvalidGraphicOperation("Scan line index out of range");
    // Rows handed out may be changed: the canvas's context picks the change up on its next use.
    return FImage->RowForWrite(row);
}

std::vector<RGBQUAD> TBitmap::GetColorTable() const { return FImage->Palette; }

// Applies only to formats of up to 8 bits with 1 to 2^bits colours; anything else is ignored
// silently. For example, pf4bit accepts up to 16.
void TBitmap::SetColorTable(const std::vector<RGBQUAD>& colors) {
    const int bits = BitCountOf(FImage->Format);
    if (bits > 8 || colors.empty() || colors.size() > (std::size_t(1) << bits)) return;
    // The indices stay; the colours they stand for change.
    std::vector<std::uint8_t> rows = FImage->CurrentBits();
    auto image = std::make_unique<TBitmapImage>();
    image->Width = FImage->Width;
    image->Height = FImage->Height;
    image->Like(*FImage);
    image->Palette = colors;
    // Mono is recomputed, so a 1-bit image can switch between a monochrome and a 32-bit surface.
    image->Mono = bits == 1 && IsBlackAndWhite(colors);
    if (!image->Empty()) {
        image->Bits = std::move(rows);
        image->HasBits = true;
        image->Newer = TBitmapImage::BitsNewer;
    }
    ReplaceImage(std::move(image));
    Changed(this);
}

TColor TBitmap::GetTransparentColor() {
    // A fixed colour is returned as set. Otherwise the colour is the first pixel of surface row
    // Height-1, the bottom-left pixel in ScanLine's row order.
    if (FTransparentColor != clDefault && FTransparentMode == tmFixed) return FTransparentColor;
    if (GetEmpty()) return clDefault;
    const GdiSurface surface = SurfaceOf(FImage->ForRead());
    if (!surface.IsValid()) return clDefault;
    return TColor(GdiPixelToColor(surface.Row(surface.Height - 1)[0] & 0xFFFFFF));
}

void TBitmap::SetTransparentColor(TColor value) {
    if (value == FTransparentColor) return;
    FTransparentColor = value;
    // Setting clDefault returns to automatic mode; any other colour fixes it.
    FTransparentMode = value == clDefault ? tmAuto : tmFixed;
    Changed(this);
}

void TBitmap::SetTransparentMode(TTransparentMode value) {
    if (value == FTransparentMode) return;
    if (value == tmAuto) {
        FTransparentColor = clDefault;
        FTransparentMode = tmAuto;
    } else {
        // Switching to fixed freezes the colour the automatic rule picks now.
        FTransparentColor = GetTransparentColor();
        FTransparentMode = tmFixed;
    }
    Changed(this);
}

void TBitmap::Dormant() {
    // Keeps the pixels as rows and deletes the surface; the next use builds it again.
    if (FImage->Empty() || !FImage->Handle) return;
    if (HBITMAP handle = ReleaseHandle()) GdiDeleteObjectWhenFree(handle);
}

void TBitmap::FreeImage() {
    // The opposite of Dormant: keeps the surface and drops the rows. Formats that share have no
    // rows. ForRead first copies pending row changes onto the surface.
    if (FImage->Empty() || FImage->Shares()) return;
    ReleaseCanvasContext();
    FImage->ForRead();
    FImage->Bits.clear();
    FImage->Bits.shrink_to_fit();
    FImage->HasBits = false;
    FImage->Newer = TBitmapImage::InSync;
}

// ---- Streams, resources, clipboard ---------------------------------------------------------

void TBitmap::LoadDib(const std::uint8_t* data, std::size_t size, bool fileHeader) {
    std::unique_ptr<TBitmapImage> image = DecodeBmp(data, size, fileHeader);
    if (!image) throw EInvalidGraphic(InvalidBitmap);
    ReplaceImage(std::move(image));
    Changed(this);
}

void TBitmap::LoadFromStream(TStream* stream) {
    const Int64 start = stream->GetPosition();
    // Reads exactly one BMP from the current position. Nothing left clears the bitmap.
    const Int64 available = std::max<Int64>(stream->GetSize() - start, 0);
    if (available == 0) {
        ReplaceImage(std::make_unique<TBitmapImage>());
        Changed(this);
        return;
    }
    // The 18 bytes are the file header plus the info header's size field.
    std::vector<std::uint8_t> data(18);
    if (available < 18 || stream->Read(data.data(), 18) != 18 || data[0] != 'B' || data[1] != 'M')
        throw EInvalidGraphic(InvalidBitmap);
    const DWORD headerSize = U32(data.data() + 14);
    if (!ValidHeaderSize(headerSize) || Int64(14 + headerSize) > available)
        throw EInvalidGraphic(InvalidBitmap);
    data.resize(14 + headerSize);
    if (stream->Read(data.data() + 18, Integer(headerSize - 4)) != Integer(headerSize - 4))
        throw EInvalidGraphic(InvalidBitmap);
    // The cap keeps the size within the Integer counts used by Read.
    const std::size_t total = BmpTotalSize(data.data(), std::size_t(std::min<Int64>(available, 0x7FFFFFFF)));
    // The total must cover the headers already read and fit in what the stream holds.
    if (total < data.size() || Int64(total) > available) throw EInvalidGraphic(InvalidBitmap);
    const std::size_t have = data.size();
    data.resize(total);
    if (total > have && stream->Read(data.data() + have, Integer(total - have)) != Integer(total - have))
        throw EInvalidGraphic(InvalidBitmap);
    LoadDib(data.data(), data.size(), true);
}

void TBitmap::SaveToStream(TStream* stream) {
    // Nothing is written for an empty bitmap.
    if (GetEmpty()) return;
    const std::vector<std::uint8_t> bytes = EncodeBmp(*FImage);
    stream->WriteBuffer(bytes.data(), Integer(bytes.size()));
}

void TBitmap::ReadData(TStream* stream) {
    // A 32-bit size prefix, then one BMP file of that many bytes. Zero means an empty bitmap. A
    // size beyond the stream is refused before anything is allocated.
    std::int32_t size = 0;
    if (stream->Read(&size, 4) != 4) throw EInvalidGraphic(InvalidBitmap);
    const Int64 available = stream->GetSize() - stream->GetPosition();
    if (size < 0 || size > available) throw EInvalidGraphic(InvalidBitmap);
    if (size == 0) {
        ReplaceImage(std::make_unique<TBitmapImage>());
        Changed(this);
        return;
    }
    std::vector<std::uint8_t> data(std::size_t(size), 0);
    stream->ReadBuffer(data.data(), size);
    LoadDib(data.data(), data.size(), true);
}

void TBitmap::WriteData(TStream* stream) {
    std::vector<std::uint8_t> bytes;
    // Mirror of ReadData: an empty bitmap writes only a zero size.
    if (!GetEmpty()) bytes = EncodeBmp(*FImage);
    const std::int32_t size = std::int32_t(bytes.size());
    stream->WriteBuffer(&size, 4);
    if (size) stream->WriteBuffer(bytes.data(), size);
}

void TBitmap::LoadFromResourceName(HINSTANCE instance, const String& resName) {
    TResourceStream resource(instance, TResourceId(resName), TResourceId(RT_BITMAP));
    const auto* data = static_cast<const std::uint8_t*>(resource.GetMemory());
    const std::size_t size = std::size_t(resource.GetSize());
    // The data is treated as having a file header only when it begins with 'BM'.
    LoadDib(data, size, size >= 2 && data[0] == 'B' && data[1] == 'M');
}

void TBitmap::LoadFromResourceID(HINSTANCE instance, Integer resId) {
    TResourceStream resource(instance, TResourceId(int(resId)), TResourceId(RT_BITMAP));
    const auto* data = static_cast<const std::uint8_t*>(resource.GetMemory());
    const std::size_t size = std::size_t(resource.GetSize());
    LoadDib(data, size, size >= 2 && data[0] == 'B' && data[1] == 'M');
}

void TBitmap::LoadFromClipboardFormat(Word format, HANDLE data, HPALETTE) {
    // The global block holds a DIB without a file header. It is unlocked whether loading succeeds
    // or throws.
    if (format == CF_DIB) {
        const std::size_t size = GlobalSize(data);
        const auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(data));
        if (!bytes) throw EInvalidGraphic(InvalidBitmap);
        try {
            LoadDib(bytes, size, false);
        } catch (...) {
            GlobalUnlock(data);
            throw;
        }
        GlobalUnlock(data);
        return;
    }
    // Any other format is refused. The palette argument is ignored.
    if (format != CF_BITMAP) throw EInvalidGraphic("Unsupported clipboard format");
    // The caller's object is only read. Its pixels are copied into a new surface the bitmap owns.
    const GdiSurface from = SurfaceOf(static_cast<HBITMAP>(data));
    if (!from.IsValid()) throw EInvalidGraphic(InvalidBitmap);
    auto image = std::make_unique<TBitmapImage>();
    image->Width = from.Width;
    image->Height = from.Height;
    image->Mono = from.Mono;
    image->Format = from.Mono ? pf1bit : pfDevice;
    image->Palette = DefaultPalette(image->Format);
    image->MakeSurface();
    const GdiSurface to = SurfaceOf(image->Handle);
    for (int y = 0; y < from.Height; ++y)
        std::memcpy(to.Row(y), from.Row(y), std::size_t(from.Width) * 4);
    ReplaceImage(std::move(image));
    Changed(this);
}

void TBitmap::SaveToClipboardFormat(Word& format, HANDLE& data, HPALETTE& palette) {
    // Always hands out a fresh copy as CF_BITMAP, owned by the receiver. data stays null for an
    // empty bitmap.
    format = CF_BITMAP;
    palette = nullptr;
    data = nullptr;
    if (GetEmpty()) return;
    const GdiSurface from = SurfaceOf(FImage->ForRead());
    // Monochrome stays one bit; every other surface is copied at 32 bits.
    HBITMAP copy = from.Mono ? CreateBitmap(from.Width, from.Height, 1, 1, nullptr)
                             : CreateBitmap(from.Width, from.Height, 1, 32, nullptr);
    const GdiSurface to = SurfaceOf(copy);
    for (int y = 0; y < from.Height; ++y)
        std::memcpy(to.Row(y), from.Row(y), std::size_t(from.Width) * 4);
    data = copy;
}

// ---- Drawing ---------------------------------------------------------------------------------

HBITMAP TBitmap::SurfaceForDrawing() { return FImage->ForRead(); }

void TBitmap::Draw(TCanvas* canvas, const TRect& rect) {
    if (GetEmpty()) return;
    HDC dst = canvas->GetHandle();
    // The whole image is stretched into rect. SourceDC brings the surface up to date first.
    HDC src = static_cast<TBitmapCanvas*>(GetCanvas())->SourceDC();
    const int w = rect.right - rect.left, h = rect.bottom - rect.top;
    const int sw = FImage->Width, sh = FImage->Height;
    // Monochrome pixels reach a colour context through its text (0) and background (1)
    // colours: black and white here.
    const COLORREF oldText = SetTextColor(dst, RGB(0, 0, 0));
    const COLORREF oldBk = SetBkColor(dst, RGB(255, 255, 255));
    if (GetTransparent()) {
        // The mask is white where the transparent colour is: invert with the image, clear
        // the opaque part, invert again; the transparent part comes back as it was.
        HBITMAP mask = GetMaskHandle();
        // The mask needs a context of its own to serve as a source.
        HDC maskDc = CreateCompatibleDC(nullptr);
        HGDIOBJ oldMask = SelectObject(maskDc, mask);
        // Per pixel, the mask's white turns dst^src back into dst, and its black zeroes the pixel
        // so the last pass leaves src.
        StretchBlt(dst, rect.left, rect.top, w, h, src, 0, 0, sw, sh, SRCINVERT);
        StretchBlt(dst, rect.left, rect.top, w, h, maskDc, 0, 0, sw, sh, SRCAND);
        StretchBlt(dst, rect.left, rect.top, w, h, src, 0, 0, sw, sh, SRCINVERT);
        SelectObject(maskDc, oldMask);
        DeleteDC(maskDc);
    } else {
        // Without transparency the canvas's copy mode decides how source and destination combine.
        StretchBlt(dst, rect.left, rect.top, w, h, src, 0, 0, sw, sh, DWORD(canvas->GetCopyMode()));
    }
    // The destination's colours are restored after either path.
    SetTextColor(dst, oldText);
    SetBkColor(dst, oldBk);
}

/*
 * Keeps one process-wide table that maps GDI handles to shared objects and builds the
 * object-creating, -finding and -deleting calls on top of it. A handle packs slot + 1 above an
 * 8-bit generation. Lookups compare the generation, so a freed handle stops resolving once its
 * slot is reused, until that slot's generation wraps after 256 frees. An object is deleted in one
 * of two ways: GdiRemoveObject frees its slot at once, or GdiDeleteObjectWhenFree retires it, and
 * the object's destructor frees the slot when the last holder lets go. Stock objects are built on
 * first use and flagged so that deletion leaves them alone, and each object kind fills its own
 * GetObject structure through Describe.
 */
#include "platform/winapi/GdiObjects.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <mutex>

#include "platform/runtime/Threads.h"
#include "platform/winapi/GdiDc.h"

namespace {

// ---- The handle table ----------------------------------------------------------------------
// A handle is (slot + 1) << 8 | generation: never 0, never a small system colour number
// (FillRect takes those), and a freed handle does not name the object that reuses its slot.

struct Slot {
    // The table's owning reference while the handle is live; it is null in free and retired slots.
    std::shared_ptr<GdiObject> Object;
    // A retired object: found through its handle while the contexts that hold it keep it.
    std::weak_ptr<GdiObject> Retired;
    // Bumped each time the slot is freed; only its low 8 bits go into the handle.
    std::uint32_t Generation = 0;
};

// Every field is guarded by Lock. Free is used as a stack, so the slot freed last is the first one
// reused.
struct HandleTable {
    std::mutex Lock;
    std::vector<Slot> Slots;
    std::vector<std::size_t> Free;
    // Subtracted in GetGuiResources so that stock objects do not count as the program's own.
    std::size_t StockCount = 0; // stock objects are never freed
};

// Never destroyed: contexts and objects may still be released while the program ends.
HandleTable& Table() {
    static HandleTable* table = new HandleTable;
    return *table;
}

// Bounds the slot so that (slot + 1) << 8 fits in 32 bits: the last slot, 2^23 - 2, gives
// 0xFFFFFF00, which Decode still accepts.
constexpr std::size_t MaxSlots = (std::size_t(1) << 23) - 1;

// Inverts the encoding: 0x305 gives slot 2 and generation 5. Values below 0x100 would give slot -1
// and are refused. The slot is not range-checked here; each caller does that against Slots.
bool Decode(HGDIOBJ handle, std::size_t& slot, std::uint32_t& generation) {
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if (value < 0x100 || value > 0xFFFFFFFFu) return false;
    slot = (value >> 8) - 1;
    generation = value & 0xFF;
    return true;
}

// Follows GetObject's convention: a null buffer asks for the size, and a buffer that is too small
// gets 0 with nothing written.
template <class T> int CopyOut(const T& value, int size, void* buffer) {
    if (!buffer) return int(sizeof(T));
    if (size < int(sizeof(T))) return 0;
    std::memcpy(buffer, &value, sizeof(T));
    return int(sizeof(T));
}

std::shared_ptr<GdiBrush> MakeSolidBrush(COLORREF color) {
    auto brush = std::make_shared<GdiBrush>();
    brush->Style = BS_SOLID;
    brush->Color = color;
    return brush;
}

std::shared_ptr<GdiPen> MakePen(int style, int width, COLORREF color) {
    auto pen = std::make_shared<GdiPen>();
    pen->Style = DWORD(style);
    pen->Width = width;
    pen->Color = color;
    return pen;
}

} // namespace

// Reuses the most recently freed slot or appends a new one, and returns null for a null object or
// a full table. The handle carries the slot's current generation, so the first object in an empty
// table gets 0x100. Handle is set before the object is stored, so a lookup that succeeds always
// sees it.
HGDIOBJ GdiAddObject(std::shared_ptr<GdiObject> object) {
    if (!object) return nullptr;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    std::size_t slot;
    if (!table.Free.empty()) {
        slot = table.Free.back();
        table.Free.pop_back();
    } else {
        if (table.Slots.size() >= MaxSlots) return nullptr;
        slot = table.Slots.size();
        table.Slots.emplace_back();
    }
    Slot& s = table.Slots[slot];
    // Counted on every add, which is why a stock object must be flagged before it reaches here.
    if (object->Stock) ++table.StockCount;
    std::uintptr_t value = (std::uintptr_t(slot + 1) << 8) | (s.Generation & 0xFF);
    object->Handle = reinterpret_cast<HGDIOBJ>(value);
    s.Object = std::move(object);
    return s.Object->Handle;
}

// Returns the live object. For a retired slot it returns the object only while some context still
// holds a strong reference. It returns null for an unknown slot or a stale generation.
std::shared_ptr<GdiObject> GdiFindObject(HGDIOBJ handle) {
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return nullptr;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    if (slot >= table.Slots.size()) return nullptr;
    const Slot& s = table.Slots[slot];
    if ((s.Generation & 0xFF) != generation) return nullptr;
    // A retired object whose last holder has gone fails the weak lock and yields null.
    return s.Object ? s.Object : s.Retired.lock();
}

// Frees the slot at once, whoever else still holds the object. Retired slots (Object null) and
// stale handles are ignored.
void GdiRemoveObject(HGDIOBJ handle) {
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return;
    // Declared before the guard, so it is destroyed after the guard unlocks (locals end in reverse
    // order). This matters because ~GdiObject can take the same non-recursive mutex.
    std::shared_ptr<GdiObject> dying; // released outside the lock
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    if (slot >= table.Slots.size()) return;
    Slot& s = table.Slots[slot];
    if (!s.Object || (s.Generation & 0xFF) != generation) return;
    dying = std::move(s.Object);
    s.Object.reset();
    // The old handle no longer matches this slot, even after the slot is handed out again.
    ++s.Generation;
    table.Free.push_back(slot);
}

// Looks up first, which takes and drops the lock, then locks again. The comparison below catches a
// deletion made between the two. Contexts are refused. Stock objects and objects already retired
// report success and are left unchanged.
BOOL GdiDeleteObjectWhenFree(HGDIOBJ handle) {
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return FALSE;
    auto object = GdiFindObject(handle);
    if (!object || dynamic_cast<GdiDC*>(object.get())) return FALSE;
    if (object->Stock || object->Retired) return TRUE;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    // Safe to index: the lookup succeeded, and Slots never shrinks.
    Slot& s = table.Slots[slot];
    if (s.Object != object) return TRUE; // deleted meanwhile
    // The table gives up its reference; the object's end (here, when no context holds it) frees
    // the slot.
    object->Retired = true;
    // The weak reference keeps the handle resolvable. The local object was declared before the
    // guard, so if no context holds it, its destructor runs after the unlock and can free the slot
    // itself.
    s.Retired = s.Object;
    s.Object.reset();
    return TRUE;
}

// Only retired objects free their own slot here. The checks skip a slot that was already freed or
// reused under a different generation.
GdiObject::~GdiObject() {
    if (!Retired) return;
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(Handle, slot, generation)) return;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    if (slot >= table.Slots.size()) return;
    Slot& s = table.Slots[slot];
    if (s.Object || (s.Generation & 0xFF) != generation) return;
    s.Retired.reset();
    ++s.Generation;
    table.Free.push_back(slot);
}

namespace {

// Indexed by GetStockObject index up to DC_PEN. An empty entry means that index is not provided.
struct StockTable {
    std::mutex Lock;
    std::array<std::shared_ptr<GdiObject>, DC_PEN + 1> Objects;
};

// Never destroyed, like the handle table.
StockTable& Stock() {
    // Built once, on the first call. Each object is flagged Stock before GdiAddObject, so
    // StockCount includes it. Indices never assigned stay null.
    static StockTable* table = [] {
        auto* t = new StockTable;
        auto& s = t->Objects;
        s[WHITE_BRUSH] = MakeSolidBrush(RGB(255, 255, 255));
        s[LTGRAY_BRUSH] = MakeSolidBrush(RGB(192, 192, 192));
        s[GRAY_BRUSH] = MakeSolidBrush(RGB(128, 128, 128));
        s[DKGRAY_BRUSH] = MakeSolidBrush(RGB(64, 64, 64));
        s[BLACK_BRUSH] = MakeSolidBrush(RGB(0, 0, 0));
        auto null = std::make_shared<GdiBrush>();
        null->Style = BS_NULL;
        s[NULL_BRUSH] = null;
        s[WHITE_PEN] = MakePen(PS_SOLID, 0, RGB(255, 255, 255));
        s[BLACK_PEN] = MakePen(PS_SOLID, 0, RGB(0, 0, 0));
        s[NULL_PEN] = MakePen(PS_NULL, 0, RGB(0, 0, 0));
        auto dcBrush = MakeSolidBrush(RGB(255, 255, 255));
        dcBrush->DcBrush = true;
        s[DC_BRUSH] = dcBrush;
        auto dcPen = MakePen(PS_SOLID, 0, RGB(0, 0, 0));
        dcPen->DcPen = true;
        s[DC_PEN] = dcPen;
        for (auto& object : s)
            if (object) {
                object->Stock = true;
                GdiAddObject(object);
            }
        return t;
    }();
    return *table;
}

} // namespace

// The table is created even when the index is out of range.
std::shared_ptr<GdiObject> GdiStockObject(int index) {
    StockTable& table = Stock();
    if (index < 0 || index > DC_PEN) return nullptr;
    std::lock_guard<std::mutex> lock(table.Lock);
    return table.Objects[std::size_t(index)];
}

// Called with the stock lock held, and GdiAddObject then takes the table lock, so the order is
// always stock table before handle table.
bool GdiRegisterStockObject(int index, std::shared_ptr<GdiObject> object) {
    StockTable& table = Stock();
    if (index < 0 || index > DC_PEN || !object) return false;
    std::lock_guard<std::mutex> lock(table.Lock);
    if (table.Objects[std::size_t(index)]) return false;
    object->Stock = true;
    if (!GdiAddObject(object)) return false;
    table.Objects[std::size_t(index)] = std::move(object);
    return true;
}

// A 1x1 monochrome top-down bitmap that is not a DIB, made once under call_once. The heap pointer
// is never freed, so the bitmap outlives the program's end.
std::shared_ptr<GdiBitmap> GdiDefaultBitmap() {
    static std::once_flag once;
    static std::shared_ptr<GdiBitmap>* bitmap = nullptr;
    std::call_once(once, [] {
        bitmap = new std::shared_ptr<GdiBitmap>(std::make_shared<GdiBitmap>());
        (*bitmap)->Allocate(1, 1, true, false, true);
        (*bitmap)->Stock = true;
        GdiAddObject(*bitmap);
    });
    return *bitmap;
}

// A high byte of 0xFF marks a system colour: 0xFF000005 becomes GetSysColor(5). Any other high
// byte is dropped, so 0x02FF8000 becomes 0x00FF8000.
COLORREF GdiResolveColor(COLORREF color) {
    if ((color >> 24) == 0xFF) return GetSysColor(int(color & 0x00FFFFFF));
    return color & 0x00FFFFFF;
}

// ---- Descriptions (GetObject) ----------------------------------------------------------------

int GdiPen::Describe(int size, void* buffer, bool wide) const {
    // Pens from CreatePen are reported as a LOGPEN.
    if (!Extended) {
        LOGPEN lp;
        lp.lopnStyle = Style;
        lp.lopnWidth.x = Width;
        lp.lopnColor = Color;
        return CopyOut(lp, size, buffer);
    }
    // The header up to the style array plus one DWORD per user entry, but never less than
    // sizeof(EXTLOGPEN). With no entries the result is sizeof(EXTLOGPEN); with three it is the
    // offset plus 12.
    int needed = int(offsetof(EXTLOGPEN, elpStyleEntry) + UserStyle.size() * sizeof(DWORD));
    if (needed < int(sizeof(EXTLOGPEN))) needed = int(sizeof(EXTLOGPEN));
    if (!buffer) return needed;
    if (size < needed) return 0;
    // Zeroing covers the trailing entry that sizeof(EXTLOGPEN) includes when there are no user
    // entries.
    std::memset(buffer, 0, std::size_t(needed));
    EXTLOGPEN head;
    head.elpPenStyle = Style;
    head.elpWidth = DWORD(Width);
    head.elpBrushStyle = BrushStyle;
    head.elpColor = Color;
    head.elpHatch = Hatch;
    head.elpNumEntries = DWORD(UserStyle.size());
    // Only the header is copied, so the struct's own one-element style array never overwrites the
    // user entries.
    std::memcpy(buffer, &head, offsetof(EXTLOGPEN, elpStyleEntry));
    if (!UserStyle.empty())
        std::memcpy(static_cast<char*>(buffer) + offsetof(EXTLOGPEN, elpStyleEntry), UserStyle.data(),
                    UserStyle.size() * sizeof(DWORD));
    return needed;
}

// A pattern brush reports its source bitmap handle in lbHatch and colour 0. Solid and null brushes
// report a hatch of 0.
int GdiBrush::Describe(int size, void* buffer, bool wide) const {
    LOGBRUSH lb;
    lb.lbStyle = Style;
    lb.lbColor = Style == BS_PATTERN ? 0 : Color;
    lb.lbHatch = Style == BS_HATCHED   ? ULONG_PTR(Hatch)
                 : Style == BS_PATTERN ? reinterpret_cast<ULONG_PTR>(PatternSource)
                                       : 0;
    return CopyOut(lb, size, buffer);
}

// Monochrome rows are padded to whole 16-bit words: width 10 gives 2 bytes and width 17 gives 4.
// Colour bitmaps report 32 bits per pixel. A DIB section is described as a DIBSECTION when the
// caller asks for the size or passes room for one; otherwise it is described as a BITMAP.
int GdiBitmap::Describe(int size, void* buffer, bool wide) const {
    BITMAP bm;
    bm.bmType = 0;
    bm.bmWidth = Width;
    bm.bmHeight = Height;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = Mono ? 1 : 32;
    bm.bmWidthBytes = Mono ? ((Width + 15) / 16) * 2 : Width * 4;
    bm.bmBits = IsDib ? DibBits : nullptr;
    if (IsDib && (!buffer || size >= int(sizeof(DIBSECTION)))) {
        DIBSECTION ds;
        ds.dsBm = bm;
        ds.dsBmih = DibHeader;
        // Computed as 4 bytes per pixel, whatever the stored header says.
        ds.dsBmih.biSizeImage = DWORD(Width) * DWORD(Height) * 4;
        for (int i = 0; i < 3; ++i)
            ds.dsBitfields[i] = DibMasks[i];
        return CopyOut(ds, size, buffer);
    }
    return CopyOut(bm, size, buffer);
}

// ---- Bitmaps ---------------------------------------------------------------------------------

bool GdiBitmap::Allocate(int width, int height, bool mono, bool dib, bool topDown) {
    // The product is taken in long long so that large sizes cannot overflow int before the limit
    // check. Monochrome bitmaps also store one 32-bit word per pixel.
    if (width <= 0 || height <= 0 || (long long)width * height > GdiMaxBitmapPixels) return false;
    Width = width;
    Height = height;
    Mono = mono;
    IsDib = dib;
    FPixels.assign(std::size_t(width) * std::size_t(height), 0);
    auto* base = reinterpret_cast<std::uint8_t*>(FPixels.data());
    std::ptrdiff_t rowBytes = std::ptrdiff_t(width) * 4;
    // Row(0) is always the top row. Bottom-up storage starts at the last row in memory and steps
    // backwards: width 3 and height 2 give FTop = base + 12 and FStride = -12.
    if (topDown) {
        FTop = base;
        FStride = rowBytes;
    } else {
        FTop = base + rowBytes * (height - 1);
        FStride = -rowBytes;
    }
    // DIB callers see the start of the memory, which is the bottom row for a bottom-up layout.
    DibBits = dib ? static_cast<void*>(FPixels.data()) : nullptr;
    return true;
}

// A view into FPixels; it stays valid only until the next Allocate.
GdiSurface GdiBitmap::Surface() const {
    GdiSurface s;
    s.Bits = FTop;
    s.Width = Width;
    s.Height = Height;
    s.Stride = FStride;
    s.Mono = Mono;
    return s;
}

// ---- The API ---------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF color) {
    // Rejects dash styles above PS_INSIDEFRAME and any bits outside the style, cap, join and type
    // masks. Type bits are then stripped, and a negative width becomes 0.
    int dash = style & PS_STYLE_MASK;
    if (dash > PS_INSIDEFRAME || (style & ~(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)))
        return nullptr;
    // The type is implied by the width here.
    auto pen = MakePen(style & ~PS_TYPE_MASK, width < 0 ? 0 : width, color);
    return static_cast<HPEN>(GdiAddObject(pen));
}

HPEN CreatePenIndirect(const LOGPEN* logPen) {
    if (!logPen) return nullptr;
    return CreatePen(int(logPen->lopnStyle), logPen->lopnWidth.x, logPen->lopnColor);
}

// A cosmetic pen must be 1 wide with a solid brush. A geometric pen cannot use PS_ALTERNATE. A
// style array of 1 to 16 entries is required for PS_USERSTYLE and forbidden for every other dash.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
    if (!brush) return nullptr;
    DWORD type = style & PS_TYPE_MASK;
    int dash = int(style & PS_STYLE_MASK);
    if (type != PS_COSMETIC && type != PS_GEOMETRIC) return nullptr;
    if (style & ~DWORD(PS_STYLE_MASK | PS_ENDCAP_MASK | PS_JOIN_MASK | PS_TYPE_MASK)) return nullptr;
    if (dash > PS_ALTERNATE || width > 0x7FFFFFFF) return nullptr;
    if (type == PS_COSMETIC && (width != 1 || brush->lbStyle != BS_SOLID)) return nullptr;
    if (type == PS_GEOMETRIC && dash == PS_ALTERNATE) return nullptr;
    if (brush->lbStyle != BS_SOLID && brush->lbStyle != BS_HATCHED && brush->lbStyle != BS_NULL)
        return nullptr;
    if (brush->lbStyle == BS_HATCHED && brush->lbHatch > ULONG_PTR(HS_DIAGCROSS)) return nullptr;
    if (dash == PS_USERSTYLE) {
        if (styleCount == 0 || styleCount > 16 || !styles) return nullptr;
    } else if (styleCount != 0) {
        return nullptr;
    }
    auto pen = MakePen(int(style), int(width), brush->lbColor);
    pen->Extended = true;
    pen->BrushStyle = brush->lbStyle;
    pen->Hatch = brush->lbHatch;
    // A null brush makes the dash PS_NULL while keeping the type, cap and join bits.
    if (brush->lbStyle == BS_NULL) pen->Style = (style & ~DWORD(PS_STYLE_MASK)) | PS_NULL;
    if (dash == PS_USERSTYLE) pen->UserStyle.assign(styles, styles + styleCount);
    return static_cast<HPEN>(GdiAddObject(pen));
}

HBRUSH CreateSolidBrush(COLORREF color) { return static_cast<HBRUSH>(GdiAddObject(MakeSolidBrush(color))); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto brush = std::make_shared<GdiBrush>();
    brush->Style = BS_HATCHED;
    brush->Hatch = hatch;
    brush->Color = color;
    return static_cast<HBRUSH>(GdiAddObject(brush));
}

// The pixels are copied with alpha stripped, so later changes to the bitmap do not reach the
// brush.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    auto source = GdiFind<GdiBitmap>(bitmap);
    if (!source) return nullptr;
    auto brush = std::make_shared<GdiBrush>();
    brush->Style = BS_PATTERN;
    // The whole bitmap is the pattern, tiled from the brush origin.
    brush->PatternWidth = source->Width;
    brush->PatternHeight = source->Height;
    brush->PatternMono = source->Mono;
    brush->PatternSource = bitmap;
    GdiSurface s = source->Surface();
    for (int y = 0; y < brush->PatternHeight; ++y)
        for (int x = 0; x < brush->PatternWidth; ++x)
            brush->Pattern.push_back(s.Row(y)[x] & 0x00FFFFFF);
    return static_cast<HBRUSH>(GdiAddObject(brush));
}

// BS_NULL returns the stock null brush rather than a new object, so deleting it succeeds without
// freeing anything. BS_PATTERN8X8 is treated as BS_PATTERN, with lbHatch holding the bitmap
// handle.
HBRUSH CreateBrushIndirect(const LOGBRUSH* logBrush) {
    if (!logBrush) return nullptr;
    switch (logBrush->lbStyle) {
    case BS_SOLID:
        return CreateSolidBrush(logBrush->lbColor);
    case BS_NULL:
        return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED:
        return CreateHatchBrush(int(logBrush->lbHatch), logBrush->lbColor);
    case BS_PATTERN:
    case BS_PATTERN8X8:
        return CreatePatternBrush(reinterpret_cast<HBITMAP>(logBrush->lbHatch));
    default:
        return nullptr;
    }
}

HGDIOBJ GetStockObject(int index) {
    auto object = GdiStockObject(index);
    return object ? object->Handle : nullptr;
}

// Stock and retired objects report success and stay. Contexts are refused. An object a context
// still holds is refused here, while GdiDeleteObjectWhenFree would retire it instead.
BOOL DeleteObject(HGDIOBJ handle) {
    auto object = GdiFindObject(handle);
    if (!object) return FALSE;
    if (object->Stock || object->Retired) return TRUE;
    if (dynamic_cast<GdiDC*>(object.get())) return FALSE;
    // The table and this function hold two references; any other is a context's.
    if (object.use_count() > 2) return FALSE;
    GdiRemoveObject(handle);
    return TRUE;
}

// A negative size gets 0 before Describe is reached.
int GetObjectA(HANDLE handle, int size, void* buffer) {
    auto object = GdiFindObject(handle);
    if (!object || size < 0) return 0;
    return object->Describe(size, buffer, false);
}

int GetObjectW(HANDLE handle, int size, void* buffer) {
    auto object = GdiFindObject(handle);
    if (!object || size < 0) return 0;
    return object->Describe(size, buffer, true);
}

// Counts occupied slots other than stock ones. Retired slots keep counting until their objects
// end.
DWORD GetGuiResources(HANDLE process, DWORD flags) {
    if (process != GetCurrentProcess() || flags != GR_GDIOBJECTS) return 0;
    HandleTable& table = Table();
    std::lock_guard<std::mutex> lock(table.Lock);
    return DWORD(table.Slots.size() - table.Free.size() - table.StockCount);
}

// 0 for a handle that names no object.
DWORD GetObjectType(HGDIOBJ handle) {
    auto object = GdiFindObject(handle);
    return object ? object->ObjectType() : 0;
}

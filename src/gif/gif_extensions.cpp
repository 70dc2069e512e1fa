/*
 * Reads and writes the extension blocks attached to a GIF frame. resolve_extension_class looks
 * ahead in the stream, finds the ExtensionClass for the label and lets its resolve function narrow
 * an application block down by identifier. An object made through that class's create then reads
 * the block itself: LoadFromStream checks the introducer and label and hands over to the class's
 * LoadContents. SaveToStream and SaveContents mirror this into a ByteSink. A graphic control
 * extension also writes to its frame, which holds a transparency flag and a pointer to it.
 */
#include "gif/gif_extensions.h"

#include "gif/gif_image.h"
#include "platform/byte_order.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fv {

namespace {

template <class Extension>
std::unique_ptr<TGIFExtension> make_extension(TGIFSubImage& frame)
{
    return std::make_unique<Extension>(frame);
}

const ExtensionClass* resolve_to_self_text(GifReadStream&);
const ExtensionClass* resolve_to_self_graphic(GifReadStream&);
const ExtensionClass* resolve_to_self_comment(GifReadStream&);
const ExtensionClass* resolve_application(GifReadStream& stream);
const ExtensionClass* resolve_to_self_unknown(GifReadStream&);
const ExtensionClass* resolve_to_self_loop(GifReadStream&);

// Each class has exactly one of these objects. resolve_extension_class compares their addresses to
// see when narrowing has ended, so a copy would not count as the same class.
const ExtensionClass text_class{TGIFTextExtension::label, resolve_to_self_text, make_extension<TGIFTextExtension>};
const ExtensionClass graphic_class{TGIFGraphicControlExtension::label, resolve_to_self_graphic,
                                   make_extension<TGIFGraphicControlExtension>};
const ExtensionClass comment_class{TGIFCommentExtension::label, resolve_to_self_comment,
                                   make_extension<TGIFCommentExtension>};
const ExtensionClass application_class{TGIFApplicationExtension::label, resolve_application,
                                       make_extension<TGIFApplicationExtension>};
// This object and loop_class share the application label but are not in the label registry;
// resolve_application leads to them, and each then resolves to itself.
const ExtensionClass unknown_app_class{TGIFApplicationExtension::label, resolve_to_self_unknown,
                                       make_extension<TGIFUnknownAppExtension>};
const ExtensionClass loop_class{TGIFApplicationExtension::label, resolve_to_self_loop,
                                make_extension<TGIFAppExtNSLoop>};

const ExtensionClass* resolve_to_self_text(GifReadStream&) { return &text_class; }
const ExtensionClass* resolve_to_self_graphic(GifReadStream&) { return &graphic_class; }
const ExtensionClass* resolve_to_self_comment(GifReadStream&) { return &comment_class; }
const ExtensionClass* resolve_to_self_unknown(GifReadStream&) { return &unknown_app_class; }
const ExtensionClass* resolve_to_self_loop(GifReadStream&) { return &loop_class; }

// The 12 characters are 11 and the closing NUL, so a literal of another length does not compile.
// The loop leaves the NUL out.
constexpr ApplicationId application_id(const char (&text)[12])
{
    ApplicationId id{};
    for (std::size_t i = 0; i < id.size(); ++i)
        id[i] = static_cast<std::uint8_t>(text[i]);
    return id;
}

constexpr ApplicationId netscape_id = application_id("NETSCAPE2.0");
constexpr ApplicationId animexts_id = application_id("ANIMEXTS1.0");

// Chooses by the size byte and, at 11, by the identifier: "NETSCAPE2.0" gives loop_class, an
// unregistered one unknown_app_class. The stream may stay behind the identifier, since
// resolve_extension_class sets it back.
const ExtensionClass* resolve_application(GifReadStream& stream)
{
    const std::size_t start = stream.position();
    std::uint8_t size = 0;
    if (!stream.read_byte(size))
        return nullptr;
    ApplicationId id{};
    if (size == 10)
        return stream.read_some(id.data(), 10) == 10 ? &unknown_app_class : nullptr;
    if (size == 11 && stream.read_some(id.data(), 11) == 11) {
        const ExtensionClass* found = find_application_class(id);
        return found != nullptr ? found : &unknown_app_class;
    }
    // Reached by sizes below 10 or above 11 and by an 11-byte block cut short. Sizes below 10 get
    // application_class, whose LoadContents rejects them.
    stream.seek(start);
    return size >= 12 ? &unknown_app_class : &application_class;
}

// Low byte first on any host: 300 is 0x012C and goes out as 0x2C, 0x01.
void put_u16(ByteSink& sink, std::uint16_t value)
{
    sink.put(static_cast<std::uint8_t>(value));
    sink.put(static_cast<std::uint8_t>(value >> 8));
}

// Appends one line per sub-block up to a size of 0. A stream that ends where a size is due also
// ends the text, without an error.
void read_text_lines(GifReadStream& stream, TextLines& lines)
{
    std::uint8_t size = 0;
    if (!stream.read_byte(size))
        return;
    while (size != 0) {
        std::string line(size, '\0');
        stream.read_exact(reinterpret_cast<std::uint8_t*>(line.data()), size);
        lines.push_back(std::move(line));
        if (!stream.read_byte(size))
            return;
    }
}

void write_text_lines(ByteSink& sink, const TextLines& lines)
{
    for (const std::string& line : lines) {
        // A size is one byte, so longer lines are split: 600 characters go out as 255, 255 and 90
        // and come back as three lines. An empty line writes nothing, because a size of 0 would
        // end the text early.
        for (std::size_t at = 0; at < line.size(); at += 255) {
            const std::size_t n = std::min<std::size_t>(255, line.size() - at);
            sink.put(static_cast<std::uint8_t>(n));
            sink.write({reinterpret_cast<const std::uint8_t*>(line.data()) + at, n});
        }
    }
    sink.put(0);
}

}  // namespace

// ---- registries ---------------------------------------------------------

const ExtensionClass* find_extension_class(std::uint8_t label)
{
    static const std::array<std::pair<std::uint8_t, const ExtensionClass*>, 4> registry{{
        {TGIFTextExtension::label, &text_class},
        {TGIFGraphicControlExtension::label, &graphic_class},
        {TGIFCommentExtension::label, &comment_class},
        {TGIFApplicationExtension::label, &application_class},
    }};
    // Searched backwards, so of two entries with the same label the later one would win.
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->first == label)
            return it->second;
    return nullptr;
}

const ExtensionClass* find_application_class(const ApplicationId& id)
{
    static const std::array<std::pair<ApplicationId, const ExtensionClass*>, 2> registry{{
        {netscape_id, &loop_class},
        {animexts_id, &loop_class},
    }};
    for (auto it = registry.rbegin(); it != registry.rend(); ++it)
        if (it->first == id)
            return it->second;
    return nullptr;
}

// Follows resolve until a class returns itself or null. For 0xFF, 11, "NETSCAPE2.0" it goes from
// application_class to loop_class and stops there. Classes that resolved to each other in a circle
// would keep the loop running.
const ExtensionClass* resolve_extension_class(GifReadStream& stream)
{
    const std::size_t start = stream.position();
    std::uint8_t label = 0;
    const ExtensionClass* found = nullptr;
    if (stream.read_byte(label)) {
        found = find_extension_class(label);
        // Each answer may narrow itself down further from the bytes that follow.
        while (found != nullptr) {
            const ExtensionClass* next = found->resolve(stream);
            if (next == found)
                break;
            found = next;
        }
    }
    stream.seek(start);
    return found;
}

const ExtensionClass& TGIFTextExtension::Class() { return text_class; }
const ExtensionClass& TGIFGraphicControlExtension::Class() { return graphic_class; }
const ExtensionClass& TGIFCommentExtension::Class() { return comment_class; }
const ExtensionClass& TGIFApplicationExtension::Class() { return application_class; }
const ExtensionClass& TGIFUnknownAppExtension::Class() { return unknown_app_class; }
const ExtensionClass& TGIFAppExtNSLoop::Class() { return loop_class; }

// ---- common -------------------------------------------------------------

void TGIFExtension::LoadFromStream(GifReadStream& stream)
{
    // The stream must stand on the 0x21, one byte before the place where resolve_extension_class
    // leaves it. Both bytes are checked before any contents are read.
    std::array<std::uint8_t, 2> start{};
    stream.read_exact(start.data(), 2);
    if (start[0] != 0x21)
        throw GIFException(GifFailure::invalid_introducer);
    if (start[1] != ExtensionLabel())
        throw GIFException(GifFailure::label_mismatch);
    LoadContents(stream);
}

void TGIFExtension::SaveToStream(ByteSink& sink) const
{
    sink.put(0x21);
    sink.put(ExtensionLabel());
    SaveContents(sink);
}

void TGIFExtension::ReportWarning(GifFailure warning) const { frame_.image().DispatchWarning(this, 1, warning); }

// ---- graphic control ----------------------------------------------------

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage& frame) : TGIFExtension(frame)
{
    if (frame.graphic_control_ == nullptr)
        frame.graphic_control_ = this;
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension()
{
    // Writes through the frame reference, so the frame's fields must outlive the extension. The
    // pointer is cleared only if it names this object, as another may be registered.
    if (transparent())
        frame().transparent_ = false;
    if (frame().graphic_control_ == this)
        frame().graphic_control_ = nullptr;
}

void TGIFGraphicControlExtension::set_transparent(bool on)
{
    // The frame answers transparent() from its own flag, so bit 0 here and that flag have to
    // change together.
    record_.packed = static_cast<std::uint8_t>(on ? (record_.packed | 0x01) : (record_.packed & ~0x01));
    frame().transparent_ = on;
}

void TGIFGraphicControlExtension::set_disposal(int method)
{
    // The method sits in bits 2 to 4, so 2 becomes 0x08. Masking with 7 protects the bits above: 9
    // is stored as 1.
    record_.packed = static_cast<std::uint8_t>((record_.packed & ~0x1C) | ((method & 7) << 2));
}

void TGIFGraphicControlExtension::set_transparent_index(int index)
{
    const TGIFColorMap& map = frame().EffectiveColorMap();
    // With 4 colours, index 3 passes and 4 is reported and becomes 0. An empty map gives no range
    // to check against.
    if (map.count() > 0 && index >= map.count()) {
        ReportWarning(GifFailure::invalid_color_index);
        index = 0;
    }
    record_.transparent_index = static_cast<std::uint8_t>(index);
}

void TGIFGraphicControlExtension::LoadContents(GifReadStream& stream)
{
    std::array<std::uint8_t, 6> bytes{};
    const std::size_t got = stream.read_some(bytes.data(), bytes.size());
    record_ = {bytes[0], bytes[1], load_u16(&bytes[2]), bytes[4], bytes[5]};
    // A short block is a warning, not a failure. Missing fields are 0 from the cleared array, and
    // the frame's flag is left as it was.
    if (got < bytes.size()) {
        ReportWarning(GifFailure::premature_end);
        return;
    }
    if (transparent())
        frame().transparent_ = true;
}

void TGIFGraphicControlExtension::SaveContents(ByteSink& sink) const
{
    sink.put(record_.block_size);
    sink.put(record_.packed);
    put_u16(sink, record_.delay);
    sink.put(record_.transparent_index);
    sink.put(record_.terminator);
}

// ---- plain text and comment ---------------------------------------------

void TGIFTextExtension::LoadContents(GifReadStream& stream)
{
    std::array<std::uint8_t, 13> b{};
    stream.read_exact(b.data(), b.size());
    record_ = {b[0], load_u16(&b[1]), load_u16(&b[3]), load_u16(&b[5]), load_u16(&b[7]), b[9], b[10], b[11], b[12]};
    read_text_lines(stream, text_);
}

void TGIFTextExtension::SaveContents(ByteSink& sink) const
{
    sink.put(record_.block_size);
    put_u16(sink, record_.grid_left);
    put_u16(sink, record_.grid_top);
    put_u16(sink, record_.grid_width);
    put_u16(sink, record_.grid_height);
    sink.put(record_.cell_width);
    sink.put(record_.cell_height);
    sink.put(record_.foreground_index);
    sink.put(record_.background_index);
    write_text_lines(sink, text_);
}

void TGIFCommentExtension::LoadContents(GifReadStream& stream) { read_text_lines(stream, comment_); }

void TGIFCommentExtension::SaveContents(ByteSink& sink) const { write_text_lines(sink, comment_); }

// ---- application --------------------------------------------------------

void TGIFApplicationExtension::LoadContents(GifReadStream& stream)
{
    const std::uint8_t size = stream.read_byte_exact();
    if (size == 10)
        identifier_.fill(0);
    if (size < 10)
        throw GIFException(GifFailure::app_block_size);
    // Only the first 11 bytes form the identifier; a block of 14 has its last 3 skipped below.
    stream.read_exact(identifier_.data(), identifier_.size());
    // A 10-byte block leaves its first data byte in the identifier; it is read
    // again as the first sub-block's size.
    if (size == 10)
        stream.put_back(1);
    else
        stream.skip(static_cast<std::size_t>(size - 11));
    ReadPayload(stream);
}

void TGIFApplicationExtension::SaveContents(ByteSink& sink) const
{
    sink.put(11);
    sink.write(identifier_);
    WritePayload(sink);
}

void TGIFUnknownAppExtension::ReadPayload(GifReadStream& stream)
{
    // Cleared first so that a second load replaces the blocks. The loop stores no empty block,
    // which would be written as the end mark.
    blocks_.clear();
    std::uint8_t size = 0;
    while (stream.read_byte(size) && size != 0) {
        TGIFBlock block{std::vector<std::uint8_t>(size)};
        stream.read_exact(block.data.data(), size);
        blocks_.push_back(std::move(block));
    }
}

void TGIFUnknownAppExtension::WritePayload(ByteSink& sink) const
{
    for (const TGIFBlock& block : blocks_) {
        sink.put(static_cast<std::uint8_t>(block.data.size()));
        sink.write(block.data);
    }
    sink.put(0);
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage& frame) : TGIFApplicationExtension(frame)
{
    // Gives a newly made extension a name to save under. Loading overwrites it, so an
    // "ANIMEXTS1.0" block keeps its own.
    set_identifier(netscape_id);
}

void TGIFAppExtNSLoop::ReadPayload(GifReadStream& stream)
{
    for (;;) {
        // The size counts the id byte, so a loop count needs 3 and a buffer size 5. The bytes 3,
        // 1, 5, 0, 0 set loops_ to 5, and the last 0 ends the payload. Surplus bytes are skipped
        // to bring the next read onto a size byte.
        const std::uint8_t size = stream.read_byte_exact();
        if (size == 0)
            return;
        const std::uint8_t id = stream.read_byte_exact();
        std::array<std::uint8_t, 4> value{};
        if ((id & 7) == 1) {
            if (size < 3)
                throw GIFException(GifFailure::invalid_data);
            stream.read_exact(value.data(), 2);
            loops_ = load_u16(value.data());
            stream.skip(size - 3u);
        } else if ((id & 7) == 2) {
            if (size < 5)
                throw GIFException(GifFailure::invalid_data);
            stream.read_exact(value.data(), 4);
            buffer_size_ = load_u32(value.data());
            stream.skip(size - 5u);
        } else {
            stream.skip(size - 1u);
        }
    }
}

void TGIFAppExtNSLoop::WritePayload(ByteSink& sink) const
{
    sink.put(3);
    sink.put(1);
    put_u16(sink, loops_);
    // A buffer size of 0, the default, writes no sub-block. Otherwise the four value bytes go out
    // lowest first.
    if (buffer_size_ != 0) {
        sink.put(5);
        sink.put(2);
        for (int shift = 0; shift < 32; shift += 8)
            sink.put(static_cast<std::uint8_t>(buffer_size_ >> shift));
    }
    sink.put(0);
}

}  // namespace fv

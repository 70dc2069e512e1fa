// The blocks that stand before a frame's image descriptor, and the two
// registries that pick the class reading each of them.
#pragma once

#include "gif/gif_stream.h"
#include "platform/byte_sink.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

class TGIFSubImage;
class TGIFExtension;

// A class of extension as the reader resolves it: which label it reads, how
// it narrows itself down from the bytes that follow, and how one is made.
struct ExtensionClass {
    std::uint8_t label;
    // Given the stream after the label byte: the class that shall read the
    // block (this one when it cannot narrow down), or none.
    const ExtensionClass* (*resolve)(GifReadStream& stream);
    std::unique_ptr<TGIFExtension> (*create)(TGIFSubImage& frame);
};

using ApplicationId = std::array<std::uint8_t, 11>;

class TGIFExtension {
public:
    explicit TGIFExtension(TGIFSubImage& frame) : frame_(frame) {}
    TGIFExtension(const TGIFExtension&) = delete;
    TGIFExtension& operator=(const TGIFExtension&) = delete;
    virtual ~TGIFExtension() = default;

    virtual std::uint8_t ExtensionLabel() const = 0;
    int ItemVersion() const noexcept { return 2; }
    TGIFSubImage& frame() const noexcept { return frame_; }

    // The introducer and label, then the class's own contents.
    void LoadFromStream(GifReadStream& stream);
    void SaveToStream(ByteSink& sink) const;

protected:
    virtual void LoadContents(GifReadStream& stream) = 0;
    virtual void SaveContents(ByteSink& sink) const = 0;
    void ReportWarning(GifFailure warning) const;

private:
    TGIFSubImage& frame_;
};

struct GraphicControlRecord {
    std::uint8_t block_size = 4;
    std::uint8_t packed = 0;
    std::uint16_t delay = 0;
    std::uint8_t transparent_index = 0;
    std::uint8_t terminator = 0;
};

class TGIFGraphicControlExtension final : public TGIFExtension {
public:
    static constexpr std::uint8_t label = 0xF9;
    static const ExtensionClass& Class();

    explicit TGIFGraphicControlExtension(TGIFSubImage& frame);
    ~TGIFGraphicControlExtension() override;

    std::uint8_t ExtensionLabel() const override { return label; }
    const GraphicControlRecord& record() const noexcept { return record_; }

    bool transparent() const noexcept { return (record_.packed & 0x01) != 0; }
    void set_transparent(bool on);
    bool user_input() const noexcept { return (record_.packed & 0x02) != 0; }
    int disposal() const noexcept { return (record_.packed >> 2) & 7; }
    void set_disposal(int method);
    std::uint16_t delay() const noexcept { return record_.delay; }
    void set_delay(std::uint16_t delay) noexcept { record_.delay = delay; }
    std::uint8_t transparent_index() const noexcept { return record_.transparent_index; }
    // An index outside a non-empty effective colour map is reported and 0 stored.
    void set_transparent_index(int index);

protected:
    void LoadContents(GifReadStream& stream) override;
    void SaveContents(ByteSink& sink) const override;

private:
    GraphicControlRecord record_;
};

// Text carried in data sub-blocks: one line per sub-block.
using TextLines = std::vector<std::string>;

struct PlainTextRecord {
    std::uint8_t block_size = 12;
    std::uint16_t grid_left = 0;
    std::uint16_t grid_top = 0;
    std::uint16_t grid_width = 0;
    std::uint16_t grid_height = 0;
    std::uint8_t cell_width = 0;
    std::uint8_t cell_height = 0;
    std::uint8_t foreground_index = 0;
    std::uint8_t background_index = 0;
};

class TGIFTextExtension final : public TGIFExtension {
public:
    static constexpr std::uint8_t label = 0x01;
    static const ExtensionClass& Class();
    using TGIFExtension::TGIFExtension;

    std::uint8_t ExtensionLabel() const override { return label; }
    const PlainTextRecord& record() const noexcept { return record_; }
    TextLines& text() noexcept { return text_; }

protected:
    void LoadContents(GifReadStream& stream) override;
    void SaveContents(ByteSink& sink) const override;

private:
    PlainTextRecord record_;
    TextLines text_;
};

class TGIFCommentExtension final : public TGIFExtension {
public:
    static constexpr std::uint8_t label = 0xFE;
    static const ExtensionClass& Class();
    using TGIFExtension::TGIFExtension;

    std::uint8_t ExtensionLabel() const override { return label; }
    TextLines& comment() noexcept { return comment_; }

protected:
    void LoadContents(GifReadStream& stream) override;
    void SaveContents(ByteSink& sink) const override;

private:
    TextLines comment_;
};

class TGIFApplicationExtension : public TGIFExtension {
public:
    static constexpr std::uint8_t label = 0xFF;
    static const ExtensionClass& Class();
    using TGIFExtension::TGIFExtension;

    std::uint8_t ExtensionLabel() const override { return label; }
    const ApplicationId& identifier() const noexcept { return identifier_; }
    void set_identifier(const ApplicationId& id) noexcept { identifier_ = id; }

protected:
    void LoadContents(GifReadStream& stream) override;
    void SaveContents(ByteSink& sink) const override;
    // The data sub-blocks; this class has none (its read fails before them).
    virtual void ReadPayload(GifReadStream&) {}
    virtual void WritePayload(ByteSink&) const {}

private:
    ApplicationId identifier_{};
};

// One data sub-block of an application nobody here knows, kept byte for byte.
struct TGIFBlock {
    std::vector<std::uint8_t> data;  // 1..255 bytes
};

class TGIFUnknownAppExtension final : public TGIFApplicationExtension {
public:
    static const ExtensionClass& Class();
    using TGIFApplicationExtension::TGIFApplicationExtension;

    const std::vector<TGIFBlock>& blocks() const noexcept { return blocks_; }

protected:
    void ReadPayload(GifReadStream& stream) override;
    void WritePayload(ByteSink& sink) const override;

private:
    std::vector<TGIFBlock> blocks_;
};

// The looping extension of animations ("NETSCAPE2.0", "ANIMEXTS1.0").
class TGIFAppExtNSLoop final : public TGIFApplicationExtension {
public:
    static const ExtensionClass& Class();
    explicit TGIFAppExtNSLoop(TGIFSubImage& frame);

    std::uint16_t loops() const noexcept { return loops_; }
    void set_loops(std::uint16_t loops) noexcept { loops_ = loops; }
    std::uint32_t buffer_size() const noexcept { return buffer_size_; }

protected:
    void ReadPayload(GifReadStream& stream) override;
    void WritePayload(ByteSink& sink) const override;

private:
    std::uint16_t loops_ = 0;
    std::uint32_t buffer_size_ = 0;
};

// The registries, looked up from the pair registered last to the first.
const ExtensionClass* find_extension_class(std::uint8_t label);
const ExtensionClass* find_application_class(const ApplicationId& id);

// With the stream after an 0x21: the class that shall read the extension, or
// none; the stream is set back to the label byte.
const ExtensionClass* resolve_extension_class(GifReadStream& stream);

}  // namespace fv

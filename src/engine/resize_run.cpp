#include "engine/resize_run.h"

#include "engine/halftone_stretch.h"
#include "engine/output_paths.h"
#include "engine/size_rules.h"
#include "platform/errors.h"
#include "platform/folder_search.h"
#include "platform/make_directory.h"

#include <algorithm>

namespace fv {

namespace {

std::string lower_case(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A result must never replace the file it was made from, whatever the name
// text or a link makes of the output path.
void refuse_own_source(const std::string& entry, const std::string& output, Language language)
{
    FileIdentity source, result;
    if (file_identity(entry, source) && file_identity(output, result) && source == result)
        throw Error(overwrites_source_text(language, output));
}

}  // namespace

RunMessage outcome_message(RunOutcome outcome, Language language)
{
    switch (outcome) {
    case RunOutcome::missing_length:
        return {message_text(language, MessageKey::no_length_text), message_text(language, MessageKey::no_length_caption)};
    case RunOutcome::empty_folder_name:
        return {empty_folder_name_text(language), message_text(language, MessageKey::no_length_caption)};
    case RunOutcome::no_files:
        return {message_text(language, MessageKey::no_files_text), message_text(language, MessageKey::no_files_caption)};
    case RunOutcome::completed:
        return {message_text(language, MessageKey::completion_text),
                message_text(language, MessageKey::completion_caption)};
    case RunOutcome::stopped:
        break;
    }
    return {};
}

ResizeRun::ResizeRun(const CodecTable& codecs, const CodecContext& context)
{
    for (const CodecRow& row : codecs)
        codecs_.push_back({row.extensions, row.create(context)});
}

RunOutcome ResizeRun::start(const RunSettings& settings, RunObserver* observer)
{
    if (settings.fixed_size && !settings.x_on && !settings.y_on)
        return RunOutcome::missing_length;
    if (settings.output_mode == OutputMode::new_folder && settings.name_text.empty())
        return RunOutcome::empty_folder_name;
    files_.clear();
    return Umwandeln(settings, observer);
}

RunOutcome ResizeRun::Umwandeln(const RunSettings& settings, RunObserver* observer)
{
    DateiSuche(settings.source_folder, settings.include_subfolders, settings.types, files_);
    if (files_.empty())
        return RunOutcome::no_files;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        if (observer) {
            if (observer->stop_requested())
                return RunOutcome::stopped;
            observer->file_started(i, files_.size(), files_[i]);
        }
        convert(settings, files_[i]);
    }
    return RunOutcome::completed;
}

ImageCodec* ResizeRun::codec_for(const std::string& path) const
{
    // Letter case is ignored, so IMG_1.JPG is resized like img_1.jpg.
    const std::string extension = lower_case(extension_part(path));
    for (const LoadedCodec& loaded : codecs_) {
        if (std::find(loaded.extensions.begin(), loaded.extensions.end(), extension) != loaded.extensions.end())
            return loaded.codec.get();
    }
    return nullptr;
}

void ResizeRun::convert(const RunSettings& settings, const std::string& entry)
{
    if (settings.output_mode == OutputMode::new_folder) {
        const std::string folder = new_folder_path(entry, settings.name_text);
        if (!directory_exists(folder))
            make_directory(folder);
    }
    ImageCodec* codec = codec_for(entry);
    // Without a codec the source raster keeps the last decoded picture.
    if (codec)
        codec->decode(entry, source_);
    const TargetSize size = target_size(settings, source_.width(), source_.height());
    // The stretch overwrites every pixel, so a new size needs no kept content.
    if (size.width != target_.width() || size.height != target_.height())
        target_.allocate(PixelFormat::bits24, size.width, size.height);
    halftone_stretch(source_, target_);
    if (codec) {
        const std::string output = output_path(settings, entry);
        refuse_own_source(entry, output, settings.language);
        codec->encode(target_, output);
    }
}

}  // namespace fv

#include "cli/options.h"

#include <charconv>

namespace fv::cli {

namespace {

[[noreturn]] void usage(std::string text) { throw UsageError{std::move(text)}; }

int whole_number(std::string_view option, std::string_view text, int low, int high)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        usage(std::string(option) + " takes a whole number from " + std::to_string(low) + " to " +
              std::to_string(high) + ", not \"" + std::string(text) + "\"");
    return value;
}

TypeFlags type_list(std::string_view text)
{
    if (text == "all")
        return {};
    TypeFlags types;
    types.all = false;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view type = text.substr(0, comma);
        if (type == "jpg" || type == "jpeg")
            types.jpg = true;
        else if (type == "png")
            types.png = true;
        else if (type == "gif")
            types.gif = true;
        else if (type == "bmp")
            types.bmp = true;
        else
            usage("--types takes \"all\" or a comma list of jpg,png,gif,bmp, not \"" + std::string(type) + "\"");
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return types;
}

}  // namespace

Options parse_options(std::span<const std::string_view> arguments, Language default_language)
{
    Options options;
    RunSettings& settings = options.settings;
    settings.language = default_language;
    std::optional<std::string> folder;
    bool folder_given = false, prefix_given = false, percent_given = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view argument = arguments[i];
        if (argument == "--") {
            for (++i; i < arguments.size(); ++i) {
                if (folder)
                    usage("only one folder may be given");
                folder = std::string(arguments[i]);
            }
            break;
        }
        if (argument.size() < 2 || argument[0] != '-') {
            if (folder)
                usage("only one folder may be given, \"" + std::string(argument) + "\" is one too many");
            folder = std::string(argument);
            continue;
        }
        // "--name=value" and "-xVALUE" carry their value inline.
        std::string_view name = argument;
        std::optional<std::string_view> inline_value;
        if (argument.starts_with("--")) {
            if (const auto equals = argument.find('='); equals != std::string_view::npos) {
                name = argument.substr(0, equals);
                inline_value = argument.substr(equals + 1);
            }
        } else if (argument.size() > 2) {
            name = argument.substr(0, 2);
            inline_value = argument.substr(2);
        }
        auto value = [&]() -> std::string_view {
            if (inline_value)
                return *inline_value;
            if (i + 1 >= arguments.size())
                usage(std::string(name) + " needs a value");
            return arguments[++i];
        };
        auto no_value = [&] {
            if (inline_value)
                usage(std::string(name) + " takes no value");
        };

        if (name == "-r" || name == "--subfolders") {
            no_value();
            settings.include_subfolders = true;
        } else if (name == "-t" || name == "--types") {
            settings.types = type_list(value());
        } else if (name == "--folder") {
            folder_given = true;
            settings.output_mode = OutputMode::new_folder;
            settings.name_text = std::string(value());
        } else if (name == "--prefix") {
            prefix_given = true;
            settings.output_mode = OutputMode::prefix;
            settings.name_text = std::string(value());
        } else if (name == "-p" || name == "--percent") {
            percent_given = true;
            settings.percentage = whole_number(name, value(), 1, 99);
        } else if (name == "-x" || name == "--width") {
            settings.fixed_size = settings.x_on = true;
            settings.x_length = whole_number(name, value(), 1, 32768);
        } else if (name == "-y" || name == "--height") {
            settings.fixed_size = settings.y_on = true;
            settings.y_length = whole_number(name, value(), 1, 32768);
        } else if (name == "-j" || name == "--jobs") {
            settings.jobs = static_cast<unsigned>(whole_number(name, value(), 1, 256));
        } else if (name == "--fast") {
            no_value();
            settings.fast = true;
        } else if (name == "--max-megapixels") {
            settings.max_megapixels = static_cast<unsigned>(whole_number(name, value(), 1, 1'000'000));
        } else if (name == "--lang") {
            const std::string_view language = value();
            if (language == "de")
                settings.language = Language::german;
            else if (language == "en")
                settings.language = Language::english;
            else
                usage("--lang takes de or en, not \"" + std::string(language) + "\"");
        } else if (name == "-q" || name == "--quiet") {
            no_value();
            options.quiet = true;
        } else if (name == "-h" || name == "--help") {
            no_value();
            options.help = true;
        } else {
            usage("unknown option " + std::string(argument));
        }
    }

    if (folder_given && prefix_given)
        usage("--folder and --prefix cannot be used together");
    if (percent_given && settings.fixed_size)
        usage("--percent cannot be used with --width or --height");
    std::string source = folder.value_or(".");
    if (source.empty())
        usage("the folder name is empty");
    if (source.back() != '/')
        source += '/';
    settings.source_folder = std::move(source);
    return options;
}

std::string help_text()
{
    return R"(Usage: verkleinern [OPTIONS] [FOLDER]

Shrinks every JPEG, PNG, GIF and BMP image in FOLDER (default: the current
folder) and writes each result in the format of its source.

Options:
  -r, --subfolders        include sub-folders
                            verkleinern -r ~/Bilder
  -t, --types LIST        "all" (default) or a comma list of jpg,png,gif,bmp
                            verkleinern -t jpg,png ~/Bilder
      --folder NAME       write results into a new folder NAME beside each
                          image (the default, with NAME "Neu")
                            verkleinern --folder klein ~/Bilder
      --prefix TEXT       write results beside each image as TEXT_name
                            verkleinern --prefix klein ~/Bilder
  -p, --percent N         shrink to N percent of the size, 1..99 (default 50)
                            verkleinern -p 25 ~/Bilder
  -x, --width N           fixed width of 1..32768 pixels; alone, the height
                          keeps the aspect ratio
                            verkleinern -x 800 ~/Bilder
  -y, --height N          fixed height of 1..32768 pixels; alone, the width
                          keeps the aspect ratio; with -x the picture is
                          stretched to exactly N by M
                            verkleinern -x 800 -y 600 ~/Bilder
  -j, --jobs N            work on N files at once (default: one per core);
                          the results are the same for every N
                            verkleinern -j 1 ~/Bilder
      --fast              decode JPEGs at 1/2, 1/4 or 1/8 of their size where
                          that still covers the result: several times faster
                          for small results, very slightly softer
                            verkleinern --fast -x 1200 ~/Bilder
      --max-megapixels N  refuse pictures of more than N megapixels, and keep
                          the pictures in work together below that (default
                          400), so a small damaged file cannot take the machine
                            verkleinern --max-megapixels 100 ~/Bilder
      --lang de|en        language of the messages (default: from the locale)
                            verkleinern --lang en ~/Bilder
  -q, --quiet             no progress output
  -h, --help              this text

Exit status: 0 when every image was resized, 1 when no image matched or a
file failed (results written before stay), 2 for a wrong command line.
)";
}

}  // namespace fv::cli

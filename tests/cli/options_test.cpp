/*
 * Feeds argument lists to the command-line parser and compares the settings or the error text that
 * come back. Lists that should be accepted go through parse, which starts in German and lets an
 * error escape, so a refusal fails the test. Lists that should be refused go through usage_text,
 * which starts in English unless told otherwise and turns the error into a string. Two small
 * helpers reduce the chosen types and the size to values that are easy to compare. The tests keep
 * nothing between them, so they can run in any order.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>

namespace fv::cli {
namespace {

// The language passed is only the starting one: a --lang among the arguments replaces it. Tests
// that look at the default language or the default folder name depend on German here.
Options parse(std::vector<std::string_view> arguments)
{
    return parse_options(arguments, Language::german);
}

// The types chosen, by name: "all", or "jpg,bmp".
std::string types_of(const RunSettings& settings)
{
    // "all" is written before any single type, so a result of exactly "all" also proves that no
    // row was chosen as well.
    std::string names = settings.types.all ? "all" : "";
    // Names come out in the order of the format table, not of the command line: "hif,jpeg" is
    // reported as "jpg,heic". The comma is added only once something is there, so jpg and bmp grow
    // from "" to "jpg" to "jpg,bmp".
    for (std::size_t row = 0; row < format_table().size(); ++row)
        if (settings.types.chosen.test(row))
            names.append(names.empty() ? "" : ",").append(format_table()[row].name);
    return names;
}

// The percentage of a size by percent; 0 for fixed lengths.
int percent_of(const RunSettings& settings)
{
    // get_if gives null when the variant holds another kind of size. The 0 returned then cannot be
    // mistaken for a real percentage, as the options accept only 1 to 99.
    const auto* percentage = std::get_if<Percentage>(&settings.size);
    return percentage ? percentage->percent : 0;
}

std::string usage_text(std::vector<std::string_view> arguments, Language language = Language::english)
{
    // Only UsageError is turned into text. Any other exception leaves the function and fails the
    // test that called it.
    try {
        parse_options(arguments, language);
    } catch (const UsageError& error) {
        return error.text;
    }
    // This word matches none of the expected messages, so a list that is wrongly accepted shows up
    // as a plain mismatch.
    return "accepted";
}

TEST(CliOptions, Defaults)
{
    const Options options = parse({});
    const RunSettings& s = options.settings;
    // With neither a path nor a list of paths, the current folder becomes the one source.
    EXPECT_EQ(s.sources, std::vector<std::string>{"."});
    EXPECT_FALSE(options.files_from);
    EXPECT_FALSE(s.include_subfolders);
    EXPECT_EQ(types_of(s), "all");
    EXPECT_EQ(s.output_mode, OutputMode::new_folder);
    EXPECT_EQ(s.name_text, "Neu");
    // Comparing whole variants checks the kind of size as well as its number, so Lengths with a 50
    // in it would not pass.
    EXPECT_EQ(s.size, (SizeChoice(Percentage{50})));
    EXPECT_EQ(s.language, Language::german);
    EXPECT_FALSE(options.quiet);
}

TEST(CliOptions, EveryOptionInBothSpellings)
{
    // -x and --height each give one side, and both end up in a single Lengths{800, 600}. --lang en
    // has to override the German that parse starts with, otherwise the language check below fails.
    const Options options = parse({"-r", "--types=jpg,bmp", "--prefix", "klein", "-x", "800", "--height=600",
                                   "--lang", "en", "-q", "-j", "3", "--max-megapixels=50", "/bilder"});
    const RunSettings& s = options.settings;
    EXPECT_EQ(s.sources, std::vector<std::string>{"/bilder"});
    EXPECT_TRUE(s.include_subfolders);
    EXPECT_EQ(types_of(s), "jpg,bmp");
    EXPECT_EQ(s.jobs, 3u);
    EXPECT_EQ(s.max_megapixels, 50u);
    EXPECT_EQ(s.output_mode, OutputMode::prefix);
    EXPECT_EQ(s.name_text, "klein");
    EXPECT_EQ(s.size, (SizeChoice(Lengths{800, 600})));
    EXPECT_EQ(s.language, Language::english);
    EXPECT_TRUE(options.quiet);

    // The "--" ends the options, so "-odd/" is taken as a path although it begins with a hyphen.
    const Options more = parse({"--subfolders", "-tpng", "--folder", "Klein", "-p25", "--quiet", "--", "-odd/"});
    EXPECT_EQ(more.settings.sources, std::vector<std::string>{"-odd/"});
    EXPECT_EQ(types_of(more.settings), "png");
    EXPECT_EQ(more.settings.name_text, "Klein");
    EXPECT_EQ(percent_of(more.settings), 25);
    // One percent sign after the number is dropped. Only one: "50%%" is refused further down, and
    // its message quotes what is left, "50%".
    EXPECT_EQ(percent_of(parse({"-p", "50%"}).settings), 50);
    EXPECT_EQ(percent_of(parse({"--percent=7%"}).settings), 7);
    // -o sets two things together, the output mode and the folder, so both are checked.
    const RunSettings out = parse({"-o", "/klein", "/bilder"}).settings;
    EXPECT_EQ(out.output_mode, OutputMode::output_folder);
    EXPECT_EQ(out.output_folder, "/klein");
    EXPECT_EQ(parse({"--output", "rel/dir"}).settings.output_folder, "rel/dir");
    // This list had --subfolders in it, so the check also shows that going into subfolders does
    // not switch on following links.
    EXPECT_FALSE(more.settings.follow_links);
    EXPECT_TRUE(parse({"-r", "--follow-links"}).settings.follow_links);
    EXPECT_TRUE(parse({"-h"}).help);
}

TEST(CliOptions, GnuConventions)
{
    // Combined short options, values glued on, "=" and shortened long names.
    const Options combined = parse({"-rq", "-p50", "-tjpg", "/bilder"});
    // "-rq" must act as -r and -q, so both flags are checked, this one and the next.
    EXPECT_TRUE(combined.settings.include_subfolders);
    EXPECT_TRUE(combined.quiet);
    EXPECT_EQ(percent_of(combined.settings), 50);
    EXPECT_EQ(types_of(combined.settings), "jpg");
    // A shortened long name works as long as it fits a single option. "--perc" does, while
    // "--keep" is refused as ambiguous among the usage errors below.
    EXPECT_EQ(percent_of(parse({"--perc", "30"}).settings), 30);
    EXPECT_EQ(percent_of(parse({"--percent=40"}).settings), 40);
    // Options may follow the paths; after "--" nothing is an option.
    const Options after = parse({"/bilder", "-x", "800", "b.jpg"});
    // 800 is used up as the value of -x and must not appear among the paths. The extra parentheses
    // are needed because the macro would otherwise split its arguments at the comma inside the
    // braces.
    EXPECT_EQ(after.settings.sources, (std::vector<std::string>{"/bilder", "b.jpg"}));
    EXPECT_EQ(after.settings.size, (SizeChoice(Lengths{800, std::nullopt})));
    // Two checks for one list: "-r" has to arrive as a path, and it must not set the flag too.
    EXPECT_EQ(parse({"--", "-r"}).settings.sources, std::vector<std::string>{"-r"});
    EXPECT_FALSE(parse({"--", "-r"}).settings.include_subfolders);
}

TEST(CliOptions, PhoneFormatsAndConversion)
{
    const RunSettings s = parse({"-t", "heif,avif,webp,jxl", "--to", "jpg", "--keep-transparency"}).settings;
    // "heif" is another name for heic, so the table's own name comes back.
    EXPECT_EQ(types_of(s), "heic,avif,webp,jxl");
    EXPECT_EQ(types_of(parse({"-t", "hif,jpeg"}).settings), "jpg,heic");
    EXPECT_EQ(s.result_format, "jpg");
    // Every name --types takes, written with the format's own extension.
    for (const auto& [name, format] : {std::pair{"jpeg", "jpg"}, std::pair{"heif", "heic"}, std::pair{"hif", "heic"},
                                       std::pair{"webp", "webp"}})
        EXPECT_EQ(parse({"--to", name}).settings.result_format, format) << name;
    EXPECT_TRUE(s.keep_transparency);
    EXPECT_EQ(parse({}).settings.result_format, "");
    EXPECT_FALSE(parse({}).settings.keep_transparency);
}

TEST(CliOptions, QualityAndSizeLimit)
{
    EXPECT_EQ(parse({}).settings.quality, 90);
    // 0 can only be the default, since --max-size refuses 0 as a value.
    EXPECT_EQ(parse({}).settings.max_size, 0u);
    EXPECT_EQ(parse({"--quality", "75"}).settings.quality, 75);
    // K counts 1024 bytes and M 1024 times 1024, so "500K" is 512000 and "2M" is 2097152. Upper
    // and lower case are equal, and a B after K or M changes nothing. A B straight after the
    // number is refused, as "500B" shows in the usage errors.
    const std::pair<const char*, std::uint64_t> sizes[] = {
        {"500K", 500 * 1024}, {"2M", 2 * 1024 * 1024}, {"123456", 123456}, {"7k", 7 * 1024},
        {"500KB", 500 * 1024}, {"2MB", 2 * 1024 * 1024}, {"3kb", 3 * 1024}, {"1mB", 1024 * 1024}};
    for (const auto& [text, bytes] : sizes)
        EXPECT_EQ(parse({"--max-size", text}).settings.max_size, bytes) << text;
}

TEST(CliOptions, PathListsAndUpdate)
{
    // -0 is accepted here because --files-from is present; alone it is a usage error. A path given
    // next to the list is kept as a source.
    const Options listed = parse({"--files-from=-", "-0", "--update", "a.jpg"});
    EXPECT_EQ(listed.files_from, "-");
    EXPECT_TRUE(listed.null_separated);
    EXPECT_TRUE(listed.settings.update);
    EXPECT_EQ(listed.settings.sources, std::vector<std::string>{"a.jpg"});
    // A list alone names every path: the current folder is not added.
    EXPECT_TRUE(parse({"--files-from", "list.txt"}).settings.sources.empty());
    EXPECT_FALSE(parse({}).settings.update);
    EXPECT_FALSE(parse({}).settings.replace);
    // --keep-times is accepted together with --replace, unlike --update, --overwrite, --folder,
    // --prefix and --output, which are refused with it.
    EXPECT_TRUE(parse({"--repl", "--keep-times"}).settings.replace);
    EXPECT_FALSE(parse({}).settings.overwrite);
    EXPECT_TRUE(parse({"--overwrite", "--prefix", "klein"}).settings.overwrite);
}

TEST(CliOptions, PhotoOptionsAndVersion)
{
    const RunSettings defaults = parse({}).settings;
    EXPECT_FALSE(defaults.auto_orient || defaults.only_shrink || defaults.keep_going || defaults.keep_times);
    EXPECT_EQ(defaults.metadata, MetadataPolicy::appearance);
    // The shortened names are just long enough to be clear: "--keep-t" would fit both --keep-times
    // and --keep-transparency, so one more letter is needed.
    const RunSettings s =
        parse({"--auto-orient", "--keep-m", "--only-shrink", "--keep-going", "--keep-ti", "-x", "800"}).settings;
    EXPECT_TRUE(s.auto_orient && s.only_shrink && s.keep_going && s.keep_times);
    EXPECT_EQ(s.metadata, MetadataPolicy::all);
    EXPECT_EQ(parse({"--strip"}).settings.metadata, MetadataPolicy::none);
    EXPECT_TRUE(parse({"--version"}).version);
    // rfind from position 0 can only match at the very start, so this asks whether the text begins
    // with the program's name. The rest is left open, so a new version number does not break the
    // test.
    EXPECT_EQ(version_text().rfind("verkleinern ", 0), 0u);
}

TEST(CliOptions, EveryOptionTheHelpNamesIsKnown)
{
    // The names are taken from the help text itself, so an option described there but not known to
    // the parser fails without anyone adding it to a list here.
    for (const Language language : {Language::english, Language::german}) {
        const std::string help = help_text(language);
        int named = 0;
        for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
            std::size_t end = at + 2;
            // A name runs over lower-case letters and hyphens, so "--quality=75" would yield
            // "--quality". The cast matters because islower is undefined for negative values,
            // which bytes of non-ASCII letters can have where char is signed.
            while (end < help.size() && (std::islower(static_cast<unsigned char>(help[end])) || help[end] == '-'))
                ++end;
            // A bare "--" in the text has no name after it and is not counted.
            if (end == at + 2)
                continue;
            // Alone it may lack its value or its partner, but it is never unknown nor ambiguous.
            const std::string option = help.substr(at, end - at);
            // Refusals are asked for in English even for the German help, because the check below
            // looks for English wording. The option is a named string so that the view passed on
            // stays valid during the call.
            const std::string refused = usage_text({option});
            EXPECT_FALSE(refused.starts_with("unknown option") || refused.ends_with("is ambiguous"))
                << option << ": " << refused;
            ++named;
            // The loop adds 2 before it searches again, so the search goes on right after the
            // name. For "--update" at position 10, end is 18, at becomes 16 and the next search
            // starts at 18.
            at = end - 2;
        }
        // Without a lower bound, an empty help text would pass, as the loop would check nothing.
        // Repeated mentions of an option count each time.
        EXPECT_GT(named, 30);
    }
}

TEST(CliOptions, SizesAsPeopleAskForThem)
{
    struct Case {
        std::vector<std::string_view> arguments;
        SizeChoice size;
    };
    // The mark after the lengths picks the kind of size: none gives Fit, "^" gives Fill and "!"
    // gives exact Lengths. If one side is left out, the result is Lengths with that side unset.
    const Case cases[] = {
        {{"--fit", "1920x1920"}, Fit{1920, 1920}},
        {{"--fill=1080X1080"}, Fill{1080, 1080}},
        // One --size is the single option it matches.
        {{"-s", "50%"}, Percentage{50}},
        {{"--size", "800x"}, Lengths{800, std::nullopt}},
        {{"-sx600"}, Lengths{std::nullopt, 600}},
        {{"--size=1920x1080"}, Fit{1920, 1080}},
        {{"-s", "1080x1080^"}, Fill{1080, 1080}},
        {{"-s", "640x480!"}, Lengths{640, 480}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse(c.arguments).settings.size, c.size) << c.arguments.front();
        // The list of sizes is filled only when several are given. A single one goes into size
        // alone, and the list must stay empty.
        EXPECT_TRUE(parse(c.arguments).settings.sizes.empty()) << c.arguments.front();
    }
    EXPECT_TRUE(parse({"--only-shrink", "--fit", "800x800"}).settings.only_shrink);

    // Several sizes, in order, each labelled for the results' names.
    const RunSettings several = parse({"-s", "1920x1920", "--size=50%", "-s", "1080x1080^", "-s", "640x480!"}).settings;
    // In the labels "%" becomes "pct", "^" becomes "fill" and "!" becomes "exact". So 1080x1080^
    // is labelled 1080x1080fill and cannot clash with a plain 1080x1080.
    const std::vector<LabelledSize> expected{{Fit{1920, 1920}, "1920x1920"},
                                             {Percentage{50}, "50pct"},
                                             {Fill{1080, 1080}, "1080x1080fill"},
                                             {Lengths{640, 480}, "640x480exact"}};
    EXPECT_EQ(several.sizes, expected);
    // The pattern is stored as written; its fields are not filled in at this stage.
    EXPECT_EQ(parse({"--name", "{name}_{width}px.{ext}"}).settings.name_pattern, "{name}_{width}px.{ext}");
}

TEST(CliOptions, UsageErrorsSayWhatIsWrong)
{
    struct Case {
        std::vector<std::string_view> arguments;
        const char* text;
    };
    // Messages are compared whole, so any change of wording has to be made here too. Number limits
    // are tried just outside the range, such as 0 and 100 for 1 to 99. Some conflicts appear in
    // both orders, since the result must not depend on which option came first. In a combined
    // group only the faulty letter is named: "-rz" complains about -z.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-p", "0"}, "-p takes a whole number from 1 to 99, not \"0\""},
        {{"--percent=100"}, "--percent takes a whole number from 1 to 99, not \"100\""},
        {{"-x", "32769"}, "-x takes a whole number from 1 to 32768, not \"32769\""},
        {{"-y", "12a"}, "-y takes a whole number from 1 to 32768, not \"12a\""},
        {{"--folder", "a", "--prefix", "b"}, "--folder and --prefix cannot be used together"},
        {{"-p", "30", "-x", "100"}, "--percent cannot be used with --width or --height"},
        {{"--fit", "800x"}, "--fit takes WIDTHxHEIGHT of 1..32768 pixels each, not \"800x\""},
        {{"--fill", "100x100^"}, "--fill takes WIDTHxHEIGHT of 1..32768 pixels each, not \"100x100^\""},
        {{"--fit", "0x10"}, "--fit takes WIDTHxHEIGHT of 1..32768 pixels each, not \"0x10\""},
        {{"-s", "100%"}, "-s: Not a size: \"100%\" (a percentage is a whole number from 1 to 99)"},
        {{"--fit", "10x10", "--fill", "10x10"}, "--fit cannot be used with --fill"},
        {{"-s", "50%", "--size=50%"}, "--size \"50%\" is given twice"},
        {{"--fit", "10x10", "-s", "800x"}, "--fit cannot be used with -s"},
        {{"-s", "800x", "--fill", "10x10"}, "-s cannot be used with --fill"},
        {{"--name", "a/{name}"}, "--name: The name pattern \"a/{name}\" would put results outside their folder"},
        {{"--name", ".."}, "--name: The name pattern \"..\" would put results outside their folder"},
        {{"--name", "{name}-{px}"},
         "--name: The name pattern \"{name}-{px}\" has an unknown field \"{px}\"; it knows {name}, {ext}, {width}, "
         "{height} and {size}"},
        {{"--update", "--name", "{name}-{width}"}, "--update cannot be used with {width} or {height} in --name"},
        {{"--replace", "-s", "50%", "-s", "800x"}, "--replace cannot be used with several sizes"},
        {{"--replace", "--name", "{name}"}, "--replace cannot be used with --name"},
        {{"-x", "10", "--size", "10x10"}, "--size cannot be used with --percent, --width or --height"},
        {{"-t", "jpg,tiff"},
         "--types takes \"all\" or a comma list of jpg,png,gif,bmp,heic,avif,webp,jxl, not \"tiff\""},
        {{"--to", "tiff"}, "--to takes jpg, png, webp, avif, heic, jxl, bmp or gif, not \"tiff\""},
        {{"--quality", "0"}, "--quality takes a whole number from 1 to 100, not \"0\""},
        {{"--max-size", "12G"}, "--max-size takes a size in bytes, or with K or M (500K, 2M), not \"12G\""},
        {{"--max-size", "0"}, "--max-size takes a size in bytes, or with K or M (500K, 2M), not \"0\""},
        {{"--max-size", "K"}, "--max-size takes a size in bytes, or with K or M (500K, 2M), not \"K\""},
        {{"--max-size", "KB"}, "--max-size takes a size in bytes, or with K or M (500K, 2M), not \"KB\""},
        {{"--max-size", "500B"}, "--max-size takes a size in bytes, or with K or M (500K, 2M), not \"500B\""},
        {{"-p", "50%%"}, "-p takes a whole number from 1 to 99, not \"50%\""},
        {{"-o", "out", "--folder", "x"}, "--output cannot be used with --folder, --prefix or --replace"},
        {{"--prefix", "x", "--output=out"}, "--output cannot be used with --folder, --prefix or --replace"},
        {{"--replace", "-o", "out"}, "--output cannot be used with --folder, --prefix or --replace"},
        {{"--output="}, "--output needs a folder"},
        {{"--lang", "fr"}, "--lang takes de or en, not \"fr\""},
        {{"-x"}, "-x needs a value"},
        {{"-0"}, "-0 only goes with --files-from"},
        {{"--files-from="}, "--files-from needs a file name, or - for standard input"},
        {{"a", ""}, "an empty path was given"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--strip=1"}, "--strip takes no value"},
        {{"-rz"}, "unknown option -z"},
        {{"-rx"}, "-x needs a value"},
        {{"--width"}, "--width needs a value"},
        {{"--keep"}, "option --keep is ambiguous"},
        {{"--keep-metadata", "--strip"}, "--keep-metadata and --strip cannot be used together"},
        {{"--replace", "--update"}, "--replace cannot be used with --update"},
        {{"--folder", "a", "--replace"}, "--replace cannot be used with --folder or --prefix"},
        {{"--replace", "--prefix", "b"}, "--replace cannot be used with --folder or --prefix"},
        {{"--overwrite", "--replace"}, "--replace cannot be used with --overwrite"},
    };
    // No language is passed, so all of these are checked in English.
    for (const Case& c : cases)
        EXPECT_EQ(usage_text(c.arguments), c.text);

    // In German under a German locale; --lang changes the language of the errors after it.
    EXPECT_EQ(usage_text({"--bogus"}, Language::german), "unbekannte Option --bogus");
    EXPECT_EQ(usage_text({"--folder", "a", "--prefix", "b"}, Language::german),
              "--folder und --prefix gehen nicht zusammen");
    EXPECT_EQ(usage_text({"--width"}, Language::german), "--width braucht einen Wert");
    // --lang takes effect while the list is being read: the call starts in English, yet the error
    // for the later --to is German. The next check shows the same in the other direction.
    EXPECT_EQ(usage_text({"--lang", "de", "--to", "tiff"}),
              "--to verlangt jpg, png, webp, avif, heic, jxl, bmp oder gif, nicht \"tiff\"");
    EXPECT_EQ(usage_text({"--lang", "en", "-x", "0"}, Language::german),
              "-x takes a whole number from 1 to 32768, not \"0\"");
}

}  // namespace
}  // namespace fv::cli

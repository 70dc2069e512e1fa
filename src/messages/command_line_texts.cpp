/*
 * Words what the verkleinern command line says to its user in German or English: the help, the
 * version and the reasons why an option, a value or a path is refused. Where a text depends on the
 * language, it is chosen by comparing with Language::german, so any other value gives English.
 * Fixed texts come back as views of string literals, valid for the whole run; texts that carry the
 * caller's words are put together by small helpers into strings that own their characters. Nothing
 * here parses, checks or prints, and no state is shared, so calls may come in any order.
 */
#include "messages/command_line_texts.h"

namespace fv {

namespace {

// Puts the text between double quotes unchanged, without escaping anything inside it. An empty
// text gives "", so a refused value stays visible in a message even when nothing was typed.
std::string quoted(std::string_view text)
{
    // Parentheses matter: they choose the constructor of one repeated character. With braces, the
    // list constructor would be taken instead and the string would start with a character of code
    // 1.
    std::string in_quotes(1, '"');
    in_quotes.append(text);
    // The += gives a reference to the local string, so the caller receives a copy made before the
    // local goes away.
    return in_quotes += '"';
}

// Appends up to four pieces in order and adds no spaces, so each caller writes them into its
// literals. A piece left out is an empty view and adds nothing. Because the parameters are views,
// a temporary string such as the result of quoted() can be passed directly: it lives until the
// call's full expression ends, and by then its characters are copied.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {})
{
    // Only the first piece needs turning into a string; append() then takes the views with their
    // lengths, so none of them has to end in a NUL.
    std::string text(a);
    return text.append(b).append(c).append(d);
}

// "a, b or c" (German "a, b oder c").
std::string one_of(Language language, std::span<const std::string_view> choices)
{
    // An empty span leaves this string empty, and a single choice comes back without any
    // separator.
    std::string text;
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The separator goes before each choice but the first, and the last one gets the word
        // instead of the comma. With jpg, png and gif: at i = 1, 2 < 3 gives ", "; at i = 2, 3 < 3
        // fails and gives " or ", hence "jpg, png or gif". The whole nested conditional is the
        // right side of +=, so it needs no parentheses.
        if (i > 0)
            text += i + 1 < choices.size() ? ", " : language == Language::german ? " oder " : " or ";
        text += choices[i];
    }
    return text;
}

}  // namespace

// Returns the complete help, line breaks included, as one raw literal for each language. The two
// texts list the same options in the same order with the same example commands, so a change to an
// option belongs in both. Ranges and defaults such as 1..99, 32768, 90, 400 and 4000 are typed out
// in the prose and follow no constant; when a limit changes, they have to be changed by hand.
std::string_view verkleinern_help_text(Language language)
{
    // In a raw literal a backslash or a quote stands for itself, and the text ends at the first
    // closing parenthesis directly followed by a double quote. New wording must therefore avoid
    // that pair, for instance a quoted word right after a bracket. The text starts immediately
    // behind the opening parenthesis so that no blank line comes first, and the literal closes on
    // a line of its own so that the help ends with a newline.
    if (language == Language::german)
        return R"(Aufruf: verkleinern [OPTIONEN] [PFAD...]

Verkleinert die genannten Bilder und alle Bilder der genannten Ordner
(ohne Angabe: der aktuelle Ordner) in der angegebenen Reihenfolge und
schreibt jedes Ergebnis im Format seines Originals (JPEG, PNG, GIF, BMP,
HEIC/HEIF, AVIF, WebP, JPEG XL) oder in dem, das --to nennt. Eine genannte
Datei wird verkleinert, was --types auch sagt; ein Ordner wird nach den
gewählten Typen durchsucht. Eine Datei wird nach ihrem Inhalt gelesen, nicht
nach ihrer Endung. Ein Ergebnis behält Orientierung und Farbprofil seines
Originals.

Optionen:
  -r, --subfolders        Unterordner einbeziehen; einer, der eine symbolische
                          Verknüpfung ist, und der Papierkorb bleiben außen vor
                            verkleinern -r ~/Bilder
      --follow-links      mit -r auch Unterordner durchsuchen, die
                          symbolische Verknüpfungen sind (ein genannter Ordner
                          wird immer genommen, wohin er führt)
                            verkleinern -r --follow-links ~/Bilder
  -t, --types LISTE       "all" (Vorgabe) oder eine Komma-Liste aus jpg, png,
                          gif, bmp, heic (HEIC und HEIF), avif, webp, jxl
                            verkleinern -t jpg,heic ~/Bilder
      --folder NAME       Ergebnisse in einen neuen Ordner NAME neben jedem
                          Bild schreiben (Vorgabe, mit NAME "Neu")
                            verkleinern --folder klein ~/Bilder
      --prefix TEXT       Ergebnisse neben jedes Bild als TEXT_Name schreiben
                            verkleinern --prefix klein ~/Bilder
  -o, --output ORDNER     Ergebnisse in ORDNER schreiben (mit seinen Eltern
                          angelegt, wo er fehlt), darunter der Baum der
                          Originale ab dem tiefsten Ordner, der alle
                          genannten enthält; ORDNER selbst wird nie
                          durchsucht; nicht mit --folder, --prefix, --replace
                            verkleinern -r -o ~/klein ~/Bilder
  -p, --percent N         auf N Prozent der Größe verkleinern, 1..99
                          (Vorgabe 50; auch 50%)
                            verkleinern -p 25 ~/Bilder
  -x, --width N           feste Breite von 1..32768 Pixeln, wie das Bild zu
                          sehen ist; allein behält die Höhe das
                          Seitenverhältnis
                            verkleinern -x 800 ~/Bilder
  -y, --height N          feste Höhe von 1..32768 Pixeln; allein behält die
                          Breite das Seitenverhältnis; mit -x wird das Bild
                          auf genau N mal M gestreckt
                            verkleinern -x 800 -y 600 ~/Bilder
      --fit BxH           die größte Größe innerhalb B mal H, wie das Bild zu
                          sehen ist, mit seinem Seitenverhältnis: 1920x1920
                          ist "lange Seite 1920" für Hoch- und Querformat
                            verkleinern --fit 1920x1920 ~/Bilder
      --fill BxH          B mal H mit dem Seitenverhältnis ganz bedecken und
                          um die Mitte auf genau B mal H beschneiden
                            verkleinern --fill 1080x1080 ~/Bilder
  -s, --size GRÖSSE       eine Größe, wie man sie schreibt: 50%, 800x (Breite),
                          x600 (Höhe), 1920x1080 (--fit), 1080x1080^ (--fill)
                          oder 640x480! (gestreckt); mehrmals gegeben, ein
                          Ergebnis je Größe aus einmal gelesenem Bild
                            verkleinern -s 1920x1920 -s 320x320^ ~/Bilder
      --name MUSTER       Name der Ergebnisse aus {name} (Name des Bildes
                          ohne Endung), {ext}, {width}, {height} (Größe des
                          Ergebnisses) und {size} (50%: 50pct, ^: fill,
                          !: exact); Vorgabe {name}, mit mehreren Größen
                          {name}-{size}
                            verkleinern -s 800x --name '{name}_{width}px' ~/Bilder
      --to FORMAT         jedes Ergebnis als jpg, png, webp, avif, heic, jxl,
                          bmp oder gif schreiben, mit dieser Endung (auch
                          jpeg, heif und jeder Name, den --types kennt)
                            verkleinern --to jpg ~/Bilder/iPhone
      --keep-transparency Transparenz in Ergebnissen behalten, deren Format
                          sie kennt (PNG, WebP, AVIF, HEIC, JPEG XL); ohne sie
                          und in JPEG, BMP und GIF werden transparente Pixel
                          auf Weiß gelegt
                            verkleinern --keep-transparency ~/Logos
      --quality N         Qualität verlustbehafteter Ergebnisse, 1..100
                          (Vorgabe 90): die Skala von JPEG, umgerechnet für
                          WebP, AVIF, HEIC und JPEG XL; PNG, GIF und BMP sind
                          verlustfrei und davon unberührt
                            verkleinern --quality 80 ~/Bilder
      --max-size GRÖSSE   die meisten Bytes, die ein Ergebnis haben darf (500K,
                          2M, 500KB, 2MB oder Bytes; K = 1024): ein verlustbehaftetes
                          Ergebnis bekommt die höchste Qualität bis --quality,
                          deren Datei passt; ein Ergebnis, das nicht passen
                          kann, verlustfreie eingeschlossen, schlägt fehl
                            verkleinern -x 1600 --max-size 500K ~/Upload
      --only-shrink       eine Breite oder Höhe größer als die des Bildes
                          lässt das Bild in seiner Größe, ebenso ein Bild,
                          das schon in die Box von --fit oder --fill passt
                            verkleinern --only-shrink -x 1600 ~/Bilder
      --auto-orient       jedes Foto nach seiner EXIF-Orientierung
                          aufrichten, auch wo sein Ergebnis die Markierung
                          behalten könnte
                            verkleinern --auto-orient -x 800 ~/Bilder
      --keep-metadata     auch EXIF (ohne Vorschaubild), XMP und Kommentare
                          behalten; EXIF kann den Aufnahmeort enthalten
                            verkleinern --keep-metadata ~/Bilder
      --strip             nichts als die Pixel behalten, aufgerichtet und
                          in sRGB
                            verkleinern --strip ~/Bilder
      --keep-times        jedem Ergebnis die Änderungszeit seines Originals
                          geben
                            verkleinern --keep-times ~/Bilder
      --update            ein Bild überspringen, dessen Ergebnis existiert und
                          nicht älter ist als das Bild, so dass ein
                          wiederholter oder abgebrochener Lauf über eine große
                          Sammlung nur tut, was fehlt
                            verkleinern -r --update ~/Bilder
      --replace           jedes Ergebnis an die Stelle seines Originals
                          setzen; das Original geht in den Papierkorb, aus
                          dem der Dateimanager es wiederherstellt (nicht mit
                          --update, --folder, --prefix, --name oder mehreren
                          Größen)
                            verkleinern --replace --to jpg ~/Bilder/Handy
      --overwrite         ein Ergebnis darf jede Datei seines Namens ersetzen,
                          nicht nur ein früheres Ergebnis (nicht mit
                          --replace)
                            verkleinern --overwrite --prefix klein ~/Bilder
      --files-from DATEI  auch die Pfade aus DATEI bearbeiten, einer je Zeile
                          ("-" liest die Standardeingabe); eine leere Liste
                          nennt keine Dateien
                            find ~/Bilder -name '*.jpg' | verkleinern --files-from -
  -0, --null              die Liste von --files-from ist durch NUL-Bytes
                          getrennt
                            find ~/Bilder -print0 | verkleinern -0 --files-from -
      --keep-going        eine Datei, die fehlschlägt, überspringen,
                          weitermachen und die Fehler am Ende auflisten
                            verkleinern -r --keep-going ~/Bilder
  -j, --jobs N            an N Dateien zugleich arbeiten (Vorgabe: eine je
                          Kern); die Ergebnisse sind für jedes N gleich
                            verkleinern -j 1 ~/Bilder
      --fast              JPEGs auf 1/2, 1/4 oder 1/8 ihrer Größe dekodieren,
                          wo das noch die doppelte Ergebnisgröße lässt:
                          schneller für kleine Ergebnisse, ganz leicht anders
                            verkleinern --fast -x 1200 ~/Bilder
      --max-megapixels N  Bilder ablehnen, die mit ihren Ergebnissen mehr
                          als N Megapixel brauchen, und die Bilder in Arbeit
                          zusammen darunter halten (Vorgabe 400), damit eine
                          kleine beschädigte Datei den Rechner nicht lahmlegt
                            verkleinern --max-megapixels 100 ~/Bilder
      --max-animation-megapixels N
                          Animationen ablehnen, deren Bilder zusammen mehr als
                          N Megapixel haben (Bilder × Fläche, Vorgabe 4000)
                            verkleinern --max-animation-megapixels 500 ~/Bilder
      --lang de|en        Sprache der Meldungen (Vorgabe: aus der Locale,
                          LANGUAGE eingeschlossen)
                            verkleinern --lang en ~/Bilder
  -q, --quiet             keine Fortschrittsanzeige
  -h, --help              dieser Text
      --version           die Version des Programms

Kurze Optionen lassen sich zusammenfassen (-rq, -p50), lange nehmen "="
(--percent=50) und dürfen gekürzt werden, solange sie eindeutig bleiben
(--perc 50); "--" beendet die Optionen.

Rückgabewert: 0, wenn jedes Bild verkleinert wurde (oder mit --update schon
aktuell war), 1, wenn kein Bild passte, eine Datei fehlschlug (vorher
geschriebene Ergebnisse bleiben; mit --keep-going nachdem die anderen fertig
sind) oder die Ausgabe nicht geschrieben werden konnte, 2 für eine falsche
Befehlszeile oder einen Pfad, den es nicht gibt.
)";
    // Reached for every language but German, which makes English the fallback. The default folder
    // name "Neu" and the folders in the examples stay as they are in the German text; only the
    // prose and the placeholders (LISTE and LIST, BxH and WxH) differ.
    return R"(Usage: verkleinern [OPTIONS] [PATH...]

Shrinks the images named and every image in the folders named (default: the
current folder), in the order given, and writes each result in the format of
its source (JPEG, PNG, GIF, BMP, HEIC/HEIF, AVIF, WebP, JPEG XL) or the one
--to names. A file named is resized whatever --types says; a folder is
searched for the types chosen. A file is read by what it holds, not by its
extension. A result keeps its source's orientation tag and colour profile.

Options:
  -r, --subfolders        include sub-folders; one that is a symbolic link,
                          and the trash, are left out
                            verkleinern -r ~/Bilder
      --follow-links      with -r, also search sub-folders that are symbolic
                          links (a folder named is always taken as what it
                          leads to)
                            verkleinern -r --follow-links ~/Bilder
  -t, --types LIST        "all" (default) or a comma list of jpg, png, gif,
                          bmp, heic (HEIC and HEIF), avif, webp, jxl
                            verkleinern -t jpg,heic ~/Bilder
      --folder NAME       write results into a new folder NAME beside each
                          image (the default, with NAME "Neu")
                            verkleinern --folder klein ~/Bilder
      --prefix TEXT       write results beside each image as TEXT_name
                            verkleinern --prefix klein ~/Bilder
  -o, --output FOLDER     write results into FOLDER (made with its parents
                          where missing), the originals' tree kept below it
                          from the deepest folder holding all those named;
                          FOLDER itself is never searched; not with --folder,
                          --prefix or --replace
                            verkleinern -r -o ~/klein ~/Bilder
  -p, --percent N         shrink to N percent of the size, 1..99 (default 50;
                          50% too)
                            verkleinern -p 25 ~/Bilder
  -x, --width N           fixed width of 1..32768 pixels, as the picture is
                          seen; alone, the height keeps the aspect ratio
                            verkleinern -x 800 ~/Bilder
  -y, --height N          fixed height of 1..32768 pixels; alone, the width
                          keeps the aspect ratio; with -x the picture is
                          stretched to exactly N by M
                            verkleinern -x 800 -y 600 ~/Bilder
      --fit WxH           the largest size inside W by H, as the picture is
                          seen, aspect ratio kept: 1920x1920 is "long side
                          1920" for portraits and landscapes alike
                            verkleinern --fit 1920x1920 ~/Bilder
      --fill WxH          cover W by H, aspect ratio kept, then cut to
                          exactly W by H around the centre
                            verkleinern --fill 1080x1080 ~/Bilder
  -s, --size SIZE         a size as written: 50%, 800x (width), x600
                          (height), 1920x1080 (--fit), 1080x1080^ (--fill) or
                          640x480! (stretch); given again, one result of
                          each size from one decode of the image
                            verkleinern -s 1920x1920 -s 320x320^ ~/Bilder
      --name PATTERN      results' names from {name} (the image's name
                          without extension), {ext}, {width}, {height} (the
                          result's size) and {size} (50%: 50pct, ^: fill,
                          !: exact); default {name}, with several sizes
                          {name}-{size}
                            verkleinern -s 800x --name '{name}_{width}px' ~/Bilder
      --to FORMAT         write every result as jpg, png, webp, avif, heic,
                          jxl, bmp or gif, with that extension (jpeg, heif
                          and every name --types knows too)
                            verkleinern --to jpg ~/Bilder/iPhone
      --keep-transparency keep transparency in results whose format holds it
                          (PNG, WebP, AVIF, HEIC, JPEG XL); without it, and
                          in JPEG, BMP and GIF results, transparent pixels
                          are laid over white
                            verkleinern --keep-transparency ~/Logos
      --quality N         quality of lossy results, 1..100 (default 90): JPEG's
                          own scale, mapped for WebP, AVIF, HEIC and JPEG XL;
                          PNG, GIF and BMP results are lossless and unaffected
                            verkleinern --quality 80 ~/Bilder
      --max-size SIZE     the most bytes a result may have (500K, 2M, 500KB,
                          2MB or bytes; K = 1024): a lossy result gets the highest
                          quality, up to --quality, whose file fits; a result
                          that cannot fit, lossless ones included, fails
                            verkleinern -x 1600 --max-size 500K ~/Upload
      --only-shrink       a width or height larger than the image's keeps
                          the image's size, and so does an image already
                          inside the box of --fit or --fill
                            verkleinern --only-shrink -x 1600 ~/Bilder
      --auto-orient       turn each photo upright by its EXIF orientation,
                          also where its result could keep the tag
                            verkleinern --auto-orient -x 800 ~/Bilder
      --keep-metadata     also keep EXIF (without its thumbnail), XMP and
                          comments; EXIF may hold where a photo was taken
                            verkleinern --keep-metadata ~/Bilder
      --strip             keep nothing but the pixels, turned upright and
                          in sRGB
                            verkleinern --strip ~/Bilder
      --keep-times        give each result its source's modification time
                            verkleinern --keep-times ~/Bilder
      --update            skip an image whose result exists and is not older
                          than the image, so a repeated or interrupted run
                          over a big library only does what is missing
                            verkleinern -r --update ~/Bilder
      --replace           put each result in its original's place; the
                          original goes to the trash, where the file manager
                          restores it from (not with --update, --folder,
                          --prefix, --name or several sizes)
                            verkleinern --replace --to jpg ~/Bilder/Handy
      --overwrite         a result may replace any file of its name, not
                          only an earlier result (not with --replace)
                            verkleinern --overwrite --prefix klein ~/Bilder
      --files-from FILE   also work on the paths listed in FILE, one a line
                          ("-" reads standard input); an empty list names
                          no files
                            find ~/Bilder -name '*.jpg' | verkleinern --files-from -
  -0, --null              the list of --files-from is separated by NUL bytes
                            find ~/Bilder -print0 | verkleinern -0 --files-from -
      --keep-going        skip a file that fails, go on, and list the
                          failures at the end
                            verkleinern -r --keep-going ~/Bilder
  -j, --jobs N            work on N files at once (default: one per core);
                          the results are the same for every N
                            verkleinern -j 1 ~/Bilder
      --fast              decode JPEGs at 1/2, 1/4 or 1/8 of their size where
                          that still leaves twice the result's size: faster
                          for small results, very slightly different
                            verkleinern --fast -x 1200 ~/Bilder
      --max-megapixels N  refuse pictures that take more than N megapixels
                          with their results, and keep the pictures in work
                          together below that (default 400), so that a small
                          damaged file cannot take the machine
                            verkleinern --max-megapixels 100 ~/Bilder
      --max-animation-megapixels N
                          refuse animations whose frames have more than N
                          megapixels together (frames × canvas, default 4000)
                            verkleinern --max-animation-megapixels 500 ~/Bilder
      --lang de|en        language of the messages (default: from the locale,
                          LANGUAGE included)
                            verkleinern --lang en ~/Bilder
  -q, --quiet             no progress output
  -h, --help              this text
      --version           the program's version

Short options combine (-rq, -p50), long ones take "=" (--percent=50) and
may be shortened while they stay unambiguous (--perc 50); "--" ends the
options.

Exit status: 0 when every image was resized (or, with --update, was up to
date), 1 when no image matched, a file failed (results written before stay;
with --keep-going, after the others were done) or the output could not be
written, 2 for a wrong command line or a path that does not exist.
)";
}

// Takes no language because the line reads the same in both: version "1.2" gives "verkleinern 1.2"
// and a newline. Like the help it brings its own line end, whereas the hint and the refusals below
// come without one.
std::string verkleinern_version_text(std::string_view version) { return joined("verkleinern ", version, "\n"); }

// A whole sentence with its full stop, meant to stand by itself; most refusals below are fragments
// without one, so that they can be placed inside a longer line.
std::string_view usage_hint_text(Language language)
{
    // The two literals are arrays of different lengths, so both decay to pointers here and the
    // view measures the chosen one when it is returned. The characters outlive every caller.
    return language == Language::german ? "Alle Optionen zeigt 'verkleinern --help'."
                                        : "Try 'verkleinern --help' for the options.";
}

// The option is printed as the caller spells it, so it must arrive with its dashes: "--width"
// gives "--width needs a value", and "-x" would give "-x needs a value".
std::string option_needs_value_text(Language language, std::string_view option)
{
    return joined(option, language == Language::german ? " braucht einen Wert" : " needs a value");
}

// Counterpart of option_needs_value_text() for a switch written with "=": for --quiet=1 the caller
// passes just "--quiet", since the value has no place in this message.
std::string option_takes_no_value_text(Language language, std::string_view option)
{
    return joined(option, language == Language::german ? " nimmt keinen Wert" : " takes no value");
}

// Here the words come first and the option last, so the literals end in a space. The option is
// shown without quotes and with the dashes it was passed with.
std::string unknown_option_text(Language language, std::string_view option)
{
    return joined(language == Language::german ? "unbekannte Option " : "unknown option ", option);
}

// Unlike the neighbouring functions this one adds the two dashes itself, so the name must come
// without them; "--max" would be printed with four. Long options may be shortened while they stay
// unambiguous: the name "max" gives "option --max is ambiguous", as --max-size and
// --max-megapixels both begin that way.
std::string ambiguous_option_text(Language language, std::string_view name)
{
    return language == Language::german ? joined("Option --", name, " ist mehrdeutig")
                                        : joined("option --", name, " is ambiguous");
}

// The bounds come from the caller, so one text serves options of different ranges, and both are
// named as allowed. The value is the text as typed, not a number, which lets it show input that
// could not be converted. For --percent with 1, 99 and "120" the result is: --percent takes a
// whole number from 1 to 99, not "120".
std::string whole_number_refused_text(Language language, std::string_view option, int low, int high,
                                      std::string_view value)
{
    // The message has seven pieces, more than joined() takes, so it is built with +. For that the
    // option has to become a std::string first, because the chain starts with it and a view cannot
    // be added to a literal.
    const std::string o(option), from = std::to_string(low), to = std::to_string(high);
    return language == Language::german
               ? o + " verlangt eine ganze Zahl von " + from + " bis " + to + ", nicht " + quoted(value)
               : o + " takes a whole number from " + from + " to " + to + ", not " + quoted(value);
}

// The sizes in brackets are fixed examples of the accepted spelling, the same for each option. The
// help also names 500KB and 2MB, so this text shows the short forms and is not the full list.
std::string byte_count_refused_text(Language language, std::string_view option, std::string_view value)
{
    // quoted() returns a temporary that joined() sees only as a view. That holds because joined()
    // copies the characters into its own result before the temporary ends with this statement.
    return language == Language::german
               ? joined(option, " verlangt eine Größe in Bytes oder mit K oder M (500K, 2M), nicht ", quoted(value))
               : joined(option, " takes a size in bytes, or with K or M (500K, 2M), not ", quoted(value));
}

// The range 1..32768 is part of the literals here and not a parameter as in
// whole_number_refused_text(). It also stands in the help for --width and --height, so a new limit
// has to be entered in all these places and in both languages.
std::string box_size_refused_text(Language language, std::string_view option, std::string_view value)
{
    return language == Language::german
               ? joined(option, " verlangt BREITExHÖHE von je 1..32768 Pixeln, nicht ", quoted(value))
               : joined(option, " takes WIDTHxHEIGHT of 1..32768 pixels each, not ", quoted(value));
}

// Needs no language because the reason arrives already worded; the caller must have it in the
// language of the other messages. The function adds just the colon and the space between the two.
std::string option_value_refused_text(std::string_view option, std::string_view reason)
{
    return joined(option, ": ", reason);
}

// The list of types comes as one finished string and is inserted as it is, where
// result_format_refused_text() joins its own from single names. With "jpg, png" and "tif" the
// result is: --types takes "all" or a comma list of jpg, png, not "tif". The option's long name is
// fixed in the text, so -t is answered with --types as well.
std::string types_refused_text(Language language, std::string_view type_names, std::string_view type)
{
    // These four pieces are as many as joined() takes; a longer sentence has to go into the
    // existing literals or be built with +.
    return language == Language::german
               ? joined("--types verlangt \"all\" oder eine Komma-Liste aus ", type_names, ", nicht ", quoted(type))
               : joined("--types takes \"all\" or a comma list of ", type_names, ", not ", quoted(type));
}

// The formats are listed by one_of() in the order of the span, so the message follows the caller's
// table when a format is added. With jpg and png allowed and "tif" given, it reads: --to takes jpg
// or png, not "tif".
std::string result_format_refused_text(Language language, std::span<const std::string_view> formats,
                                       std::string_view value)
{
    // Kept in a variable because the language decides two separate pieces. Word order is the same
    // in both languages, so one call can serve them with only those pieces exchanged.
    const bool german = language == Language::german;
    return joined(german ? "--to verlangt " : "--to takes ", one_of(language, formats), german ? ", nicht " : ", not ",
                  quoted(value));
}

// The language passed is the one to answer in, which cannot be the refused one: for --lang fr the
// caller must already have settled on German or English. The codes de and en are written into both
// literals, so a further language means changing them along with each two-way choice in these
// functions.
std::string language_refused_text(Language language, std::string_view value)
{
    return joined(language == Language::german ? "--lang verlangt de oder en, nicht " : "--lang takes de or en, not ",
                  quoted(value));
}

// More exact than option_needs_value_text(), as it says what kind of value is expected. The option
// is again printed as passed, with its dashes.
std::string output_needs_folder_text(Language language, std::string_view option)
{
    return joined(option, language == Language::german ? " braucht einen Ordner" : " needs a folder");
}

// Mentions the lone "-" because it is a valid value here and means standard input, although it
// looks like the start of an option.
std::string_view files_from_needs_file_text(Language language)
{
    return language == Language::german ? "--files-from braucht einen Dateinamen oder - für die Standardeingabe"
                                        : "--files-from needs a file name, or - for standard input";
}

// Has a text of its own because there is no path to show; not_file_or_folder_text() would print
// just a pair of quotes in its place.
std::string_view empty_path_text(Language language)
{
    return language == Language::german ? "ein leerer Pfad wurde angegeben" : "an empty path was given";
}

// Concerns a repeated option, whatever its values were, so no value is shown. A repeated size that
// is the same as an earlier one is worded by size_given_twice_text().
std::string size_given_once_text(Language language, std::string_view option)
{
    return joined(option, language == Language::german ? " geht nur einmal" : " can be given only once");
}

// The others are listed with one_of(), so "--replace" with "--update", "--folder" and "--prefix"
// gives "--replace cannot be used with --update, --folder or --prefix". At least one must be
// passed, as the sentence would otherwise stop after "with". The array behind the initializer list
// lives until the caller's full expression ends, long enough since the result owns its text.
std::string not_with_text(Language language, std::string_view option, std::initializer_list<std::string_view> others)
{
    // The span is made from the pointer and the length of the initializer list, the form one_of()
    // can read; no names are copied for it.
    return joined(option, language == Language::german ? " geht nicht mit " : " cannot be used with ",
                  one_of(language, std::span(others.begin(), others.size())));
}

// Shows the value as well as the option, because -s may be repeated and just the equal size is
// wrong: -s "800x" is given twice. Two equal sizes would also lead to the same result name under
// the default {name}-{size}.
std::string size_given_twice_text(Language language, std::string_view option, std::string_view value)
{
    return joined(option, " ", quoted(value), language == Language::german ? " steht zweimal da" : " is given twice");
}



// Not worded through not_with_text(), since "several sizes" is a condition and not an option that
// could stand in its list.
std::string_view replace_with_several_sizes_text(Language language)
{
    return language == Language::german ? "--replace geht nicht mit mehreren Größen"
                                        : "--replace cannot be used with several sizes";
}


// The braces are plain text that the user typed in the pattern; nothing is filled in here. With
// {width} or {height} a result's name depends on its final size, while --update looks for a result
// that already exists. {size} is not mentioned because it comes from the size as written, 50%
// giving 50pct, whatever the image measures.
std::string_view update_with_result_size_text(Language language)
{
    return language == Language::german ? "--update geht nicht mit {width} oder {height} in --name"
                                        : "--update cannot be used with {width} or {height} in --name";
}





// Names both options as equals, so the text is the same whichever of them came first on the
// command line.
std::string_view folder_with_prefix_text(Language language)
{
    return language == Language::german ? "--folder und --prefix gehen nicht zusammen"
                                        : "--folder and --prefix cannot be used together";
}

// The two ask for opposites: one keeps EXIF, XMP and comments, the other nothing but the pixels.
// The user has to choose, so neither is said to win.
std::string_view keep_metadata_with_strip_text(Language language)
{
    return language == Language::german ? "--keep-metadata und --strip gehen nicht zusammen"
                                        : "--keep-metadata and --strip cannot be used together";
}

// Names the short form even where --null was typed. The option only changes how the list of paths
// is split, so without --files-from it would have nothing to act on.
std::string_view null_without_files_from_text(Language language)
{
    return language == Language::german ? "-0 geht nur mit --files-from" : "-0 only goes with --files-from";
}

// An empty list differs from giving no path at all, which stands for the current folder; this text
// tells the user that no files were named. It is a full sentence with its full stop, like
// usage_hint_text().
std::string_view empty_path_list_text(Language language)
{
    return language == Language::german ? "Die Liste von --files-from nennt keine Dateien."
                                        : "The list of --files-from names no files.";
}

// The path leads the sentence in quotes, which keeps spaces at its ends visible and marks it off
// from the words that follow: "/dev/null" is neither a file nor a folder.
std::string not_file_or_folder_text(Language language, std::string_view path)
{
    return joined(quoted(path),
                  language == Language::german ? " ist weder eine Datei noch ein Ordner" : " is neither a file nor a folder");
}

}  // namespace fv

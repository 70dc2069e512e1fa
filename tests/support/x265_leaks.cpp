// x265 keeps a few kilobytes of every encoder it opens (its frame filter's
// rows, parsed parameter strings) after the encoder is closed. They are the
// library's, not ours to free; the sanitizer build is told so, and reports
// every other leak as before. Every test program links this, since any of
// them may encode a HEIC.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libx265.so\n";
}

// Runs a fuzz target over files and folders given on the command line, so
// that saved inputs are replayed by every test run without libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

int replay(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    // Every prefix of a small file too: truncation is the commonest damage.
    if (bytes.size() <= 4096) {
        for (std::size_t length = 0; length < bytes.size(); length += 1 + length / 8)
            LLVMFuzzerTestOneInput(bytes.data(), length);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file())
                    files += replay(entry.path());
            }
        } else if (std::filesystem::is_regular_file(path)) {
            files += replay(path);
        }
    }
    std::printf("replayed %d files\n", files);
    return files > 0 ? 0 : 1;
}

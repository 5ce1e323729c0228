// A fuzz target's entry run over files instead of libFuzzer's mutations: the tests replay the
// seeds and every fault the fuzzers found through it, under the native tree's sanitizers.
// Arguments are files and folders (every file in them, in name order; names starting with a dot
// are not inputs). Each input gets a buffer of exactly its size, so that a read past the end
// trips the address sanitizer as it would under libFuzzer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

bool IsInput(const fs::path& path) {
    return !path.filename().string().starts_with(".");
}

// The files an argument names, or nothing with a message when it names neither a file nor a
// folder: a replay that silently skips its folder would pass without testing anything.
bool CollectInputs(const fs::path& argument, std::vector<fs::path>& inputs) {
    std::error_code error;
    if (fs::is_regular_file(argument, error)) {
        inputs.push_back(argument);
        return true;
    }
    if (!fs::is_directory(argument, error)) {
        std::fprintf(stderr, "fuzz replay: %s is neither a file nor a folder\n",
                     argument.string().c_str());
        return false;
    }
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argument)) {
        if (entry.is_regular_file() && IsInput(entry.path())) {
            found.push_back(entry.path());
        }
    }
    std::sort(found.begin(), found.end());
    inputs.insert(inputs.end(), found.begin(), found.end());
    return true;
}

bool ReadWhole(const fs::path& path, std::vector<char>& bytes) {
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> inputs;
    for (int index = 1; index < argc; ++index) {
        if (!CollectInputs(argv[index], inputs)) {
            return 2;
        }
    }
    if (inputs.empty()) {
        std::fprintf(stderr, "fuzz replay: no inputs to replay\n");
        return 2;
    }
    std::vector<char> bytes;
    for (const fs::path& input : inputs) {
        if (!ReadWhole(input, bytes)) {
            std::fprintf(stderr, "fuzz replay: cannot read %s\n", input.string().c_str());
            return 2;
        }
        // Named first, so that a sanitizer's report follows the input that caused it.
        std::fprintf(stderr, "%s (%zu bytes)\n", input.string().c_str(), bytes.size());
        std::fflush(stderr);
        const auto exact = std::make_unique_for_overwrite<uint8_t[]>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), exact.get());
        LLVMFuzzerTestOneInput(exact.get(), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}

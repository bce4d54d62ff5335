// Runs a fuzz target over stored inputs, one call per file, the way libFuzzer runs
// one input: every file of the folders and every file named on the command line.
// ctest uses it to replay the corpora and every input that once found a fault in
// every ordinary and sanitizer build, without clang's fuzzer. A target reports a
// fault by aborting; finding no input at all is a fault of the replay itself.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

int main (int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> inputs;

    for (int i = 1; i < argc; ++i)
    {
        const fs::path path (argv[i]);

        if (fs::is_directory (path))
        {
            for (const auto& entry : fs::directory_iterator (path))
                if (entry.is_regular_file())
                    inputs.push_back (entry.path());
        }
        else if (fs::is_regular_file (path))
        {
            inputs.push_back (path);
        }
        else
        {
            std::fprintf (stderr, "replay: no such file or folder: %s\n", argv[i]);
            return 1;
        }
    }

    // A fixed order, so that a failure reproduces the same way every time.
    std::sort (inputs.begin(), inputs.end());

    for (const auto& path : inputs)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());

        // The name first: if the target aborts, the log says which input did it.
        std::fprintf (stderr, "replay: %s\n", path.filename().string().c_str());
        LLVMFuzzerTestOneInput (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size());
    }

    std::printf ("replay: %zu inputs, no fault\n", inputs.size());
    return inputs.empty() ? 1 : 0;
}

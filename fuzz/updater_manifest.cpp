// The release manifest as the release server sends it.
#include "fuzz_input.hpp"
#include "updater/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto manifest = vexmoor::updater::UpdateManifest::parse(vexmoor::fuzz::text_of(data, size));
    if (!manifest) return 0;
    if (manifest->validate()) (void)manifest->matching_file("x86_64-unknown-linux-gnu");
    return 0;
}

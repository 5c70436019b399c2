// Fuzz target for CDib's readers. Any input must either be refused (and leave
// no bitmap, or for the clipboard the previous one) or load a bitmap whose
// every derived size lies inside the blocks it holds. What loads must also
// survive the way out and back in: saving and reading again, and packing for
// the clipboard and unpacking, give the same blocks.
#include "CDib.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkLoaded(const CDib& dib)
{
    require(dib.Info().size() == CDib::InfoHeaderSize + dib.PaletteSize());
    require(dib.Palette().size() == dib.NumColors());
    require(dib.Width() > 0 && dib.Height() != 0);
    if (dib.Compression() == 0)
        require(dib.ImageSize() == dib.RowBytes() * static_cast<std::size_t>(std::abs(dib.Height())));
}

void checkRoundTrips(const CDib& dib)
{
    CDib saved = dib;
    const std::vector<std::uint8_t> file = saved.Save();
    CDib reread;
    require(reread.Read(file) == file.size());
    require(reread.Bits() == dib.Bits());

    CDib unpacked;
    require(unpacked.FromClipboardBlock(dib.ToClipboardBlock()));
    require(unpacked.Info() == dib.Info() && unpacked.Bits() == dib.Bits());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
#if defined(FUZZ_FILE_READER)
    CDib dib;
    const std::size_t read = dib.Read(input);
    if (read == 0) {
        require(!dib.HasBitmap());
        return 0;
    }
    require(read == size);
#else
    CDib dib;
    if (!dib.FromClipboardBlock(input)) {
        require(!dib.HasBitmap());
        return 0;
    }
#endif
    checkLoaded(dib);
    checkRoundTrips(dib);
    return 0;
}

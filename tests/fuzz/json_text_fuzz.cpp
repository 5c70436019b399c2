// Fuzz target for the JSON writers' handling of user text: planet.json
// written for a projection whose name and definition are any bytes (split at
// the first zero byte). The text must always be written and read back as
// JSON; text that is UTF-8 comes back exactly, any other has its malformed
// bytes replaced and comes back as well-formed UTF-8. Nothing may throw.
#include <string>

#include "FuzzArguments.h"
#include "JsonFile.h"
#include "PlanetJsonWriter.h"
#include "PrintableText.h"
#include "Projection.h"

namespace {

class NamedProjection final : public Projection {
public:
    NamedProjection(const std::string& name, const std::string& definition)
        : Projection(name, definition, PlaneExtent{-180.0, 180.0, -90.0, 90.0})
    {
    }
    bool isEquirectangular() const override { return true; }
    std::unique_ptr<ProjectionTransform> newTransform() const override { return nullptr; }
};

void checkWritten(const nlohmann::json& written, const std::string& given)
{
    require(written.is_string());
    const std::string text = written.get<std::string>();
    require(isUtf8(text));
    if (isUtf8(given))
        require(text == given);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const Planet planet;
    static const PlanetParams params;
    static const MapRequest request;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string name = input.substr(0, split);
    const std::string definition = split == std::string::npos ? std::string() : input.substr(split + 1);
    const NamedProjection projection(name, definition);
    const RunProducts products{request, params, planet, projection, nullptr, nullptr, {}};
    for (const int indent : {2, -1}) {
        const std::string text = jsonText(PlanetJsonWriter::document(products), indent);
        const nlohmann::json back = nlohmann::json::parse(text);
        checkWritten(back["settings"]["projection"]["name"], name);
        checkWritten(back["settings"]["projection"]["definition"], definition);
    }
    return 0;
}

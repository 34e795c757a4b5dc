// A skin's .ini file, and every value in it read as the skin reads its rectangles, colours and numbers.

#include "harness/FuzzHarness.h"
#include "platform/base/KeyStore.h"
#include "skin/SkinFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const auto& [section, values] : kIniKeyFormat.parse(InputOf(data, size))) {
        for (const auto& [name, value] : values) {
            if (const auto* text = std::get_if<QString>(&value)) {
                ParseSkinRect(*text);
                ParseSkinColour(text->trimmed(), Qt::black);
            }
        }
    }
    return 0;
}

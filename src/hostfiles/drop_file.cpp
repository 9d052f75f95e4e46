#include "hostfiles/drop_file.h"

#include "platform/failure.h"

namespace querion {

void requirePrintableName(std::string_view name) {
    for (char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127) throw Failure{errors::illegalFunctionCall};
    }
}

}  // namespace querion

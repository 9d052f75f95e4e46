#include "platform/linux/terminal_text.h"

#include <utf8proc.h>

namespace querion::linuxos {

bool drawsAsItself(char32_t character) {
    if (character > 0x10FFFF) return false;
    switch (utf8proc_category(static_cast<utf8proc_int32_t>(character))) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP: return false;
        default: return true;
    }
}

}  // namespace querion::linuxos

// COM and the firewall interfaces.
#pragma once

#include "platform/Types.h"

namespace sys {

class CComCalls {
public:
    virtual ~CComCalls() = default;
};

}  // namespace sys

// The service control manager: installed services and drivers.
#pragma once

#include "platform/Types.h"

namespace sys {

class CServiceCalls {
public:
    virtual ~CServiceCalls() = default;
};

}  // namespace sys

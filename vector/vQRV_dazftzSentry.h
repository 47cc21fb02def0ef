#pragma once

#include <cstdint>

// Sets denormals-are-zero and flush-to-zero on the calling thread for its lifetime, and puts the control
// register back only if it had to change it. Construct and destroy on the same thread.
class vQRV_dazftzSentry
{
public:
    vQRV_dazftzSentry();
    ~vQRV_dazftzSentry();
    vQRV_dazftzSentry(const vQRV_dazftzSentry&) = delete;
    vQRV_dazftzSentry& operator=(const vQRV_dazftzSentry&) = delete;

private:
    std::int64_t savedCSR;
    std::int64_t wantedCSR;
};

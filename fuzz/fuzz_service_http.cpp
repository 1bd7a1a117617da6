// Any bytes as an HTTP request to the local service: file host, uploads and the control
// API share this one parser and router.
#include "FuzzSupport.h"
#include "ServiceClient.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("service-http");
    vsfuzz::service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vsfuzz::RawConnection c(vsfuzz::service().port());
    if (!c.ok()) return 0;
    c.send(std::string(reinterpret_cast<const char*>(data), size));
    c.finishWriting();
    c.readUntil("", 200);
    return 0;
}

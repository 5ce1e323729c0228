// UtilReadDescriptors and UtilWriteDescriptors: open the host's descriptor through its procedure
// tables, let the module's callback read or write, close it again.
#include "contract/UtilityLibrary.h"

extern "C" {

// Nothing is called (and the result is 0) when there is nothing to read: no parameters record,
// no reader table or no open/close entries in it, no descriptor, no callback, or a host that
// hands out no reader token. A close error becomes the result when the callback left 0.
void HOST_CALL UtilReadDescriptors(void* runRecord, HostDescriptorParams* params,
                                   void* /*descriptorSupport*/, DescriptorCallback reader,
                                   int16_t* result) {
    int16_t localResult = 0;
    int16_t* slot = result != nullptr ? result : &localResult;
    *slot = 0;
    if (params == nullptr || params->readProcs == nullptr || params->descriptor == nullptr ||
        reader == nullptr || params->readProcs->openReader == nullptr ||
        params->readProcs->closeReader == nullptr) {
        return;
    }
    HostDescriptorToken token = params->readProcs->openReader(params->descriptor, nullptr);
    if (token == nullptr) {
        return;
    }
    reader(runRecord, params, &token, slot);
    const int16_t closeError = params->readProcs->closeReader(token);
    if (*slot == 0) {
        *slot = closeError;
    }
}

// Nothing is called (and the result is 0) when the host does not record: no parameters record,
// no writer table or no open/close entries in it, no callback, or no writer token. Otherwise the
// closed descriptor replaces params->descriptor (the host owns both the old and the new one) and
// a close error becomes the result when the callback left 0.
void HOST_CALL UtilWriteDescriptors(void* runRecord, HostDescriptorParams* params,
                                    void* /*descriptorSupport*/, DescriptorCallback writer,
                                    int16_t* result) {
    int16_t localResult = 0;
    int16_t* slot = result != nullptr ? result : &localResult;
    *slot = 0;
    if (params == nullptr || params->writeProcs == nullptr || writer == nullptr ||
        params->writeProcs->openWriter == nullptr || params->writeProcs->closeWriter == nullptr) {
        return;
    }
    HostDescriptorToken token = params->writeProcs->openWriter();
    if (token == nullptr) {
        return;
    }
    writer(runRecord, params, &token, slot);
    HostDescriptor written = nullptr;
    const int16_t closeError = params->writeProcs->closeWriter(token, &written);
    params->descriptor = written;
    if (*slot == 0) {
        *slot = closeError;
    }
}
}

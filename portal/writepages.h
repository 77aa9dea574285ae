#pragma once
#include "answer.h"
#include "formdecode.h"

class PortalStore;

// The write family of "_vti_product": the record save (GET), the long-text
// post (POST) and the delete.
class WritePages {
public:
    explicit WritePages(PortalStore &store) : store_(store) {}
    PortalResponse save(const ParamList &params);
    PortalResponse textPost(const ParamList &params);
    PortalResponse remove(const ParamList &params);

private:
    PortalStore &store_;
};

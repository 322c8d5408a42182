#pragma once

#include <lv2/urid/urid.h>

#include <string>
#include <vector>

/** A host's URID map for LV2 plug-ins: each URI gets the next number, from 1; unmap reverses it. */
struct UridMap
{
    std::vector<std::string> uris;

    static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& self = *static_cast<UridMap*> (handle);
        for (size_t i = 0; i < self.uris.size(); ++i)
            if (self.uris[i] == uri)
                return static_cast<LV2_URID> (i + 1);
        self.uris.emplace_back (uri);
        return static_cast<LV2_URID> (self.uris.size());
    }

    static const char* unmap (LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& self = *static_cast<UridMap*> (handle);
        return urid >= 1 && urid <= self.uris.size() ? self.uris[urid - 1].c_str() : nullptr;
    }

    LV2_URID operator() (const char* uri) { return map (this, uri); }
};

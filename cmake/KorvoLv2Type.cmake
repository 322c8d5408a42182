# Adds an LV2 plugin class to a bundle's plug-in description, next to the lv2:Plugin JUCE writes.
# cmake -DTTL=<bundle>/dsp.ttl -DTYPE=<class, e.g. CompressorPlugin> -P KorvoLv2Type.cmake

file(READ "${TTL}" description)
if(description MATCHES "lv2:${TYPE}[ ;,]")
    return()
endif()
set(bare "\ta lv2:Plugin ;")
string(FIND "${description}" "${bare}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${TTL}: no '${bare}' line to add lv2:${TYPE} to")
endif()
string(REPLACE "${bare}" "\ta lv2:Plugin , lv2:${TYPE} ;" description "${description}")
file(WRITE "${TTL}" "${description}")

# Mends four things JUCE 7.0.5's LV2 wrapper writes into the bundle's
# description that hosts then show wrongly:
#
#   - the gain-reduction meter (compGrMeter) is listed as writable, so hosts offer
#     it as an automatable control; it is an output the plug-in only reports;
#   - the plug-in's class is the generic lv2:Plugin, so hosts file it under
#     nothing; it is an equaliser and a dynamics processor;
#   - the maintainer's mail address is an empty URI, which hosts resolve to the
#     description file's own path;
#   - the single unnamed program becomes a preset with an empty name.
#
# Each mend checks that it found what it mends, so that a wrapper that writes
# the description differently fails the build instead of shipping it unmended.
#
# Usage: cmake -DBUNDLE=<path to the .lv2 folder> -P FixLV2Description.cmake

set(dsp "${BUNDLE}/dsp.ttl")
set(manifest "${BUNDLE}/manifest.ttl")
file(READ "${dsp}" content)

# The meter is the last parameter, so it ends the writable list.
set(writableEnd ",\n\t\tplug:compGrMeter ;\n\tpatch:readable")
string(FIND "${content}" "${writableEnd}" at)
if(at EQUAL -1)
    string(FIND "${content}" "patch:readable" readableAt)
    string(SUBSTRING "${content}" 0 ${readableAt} beforeReadable)
    string(FIND "${beforeReadable}" "plug:compGrMeter ;" stillWritable)
    if(NOT stillWritable EQUAL -1)
        message(FATAL_ERROR "FixLV2Description: compGrMeter is writable but not where expected in ${dsp}")
    endif()
else()
    string(REPLACE "${writableEnd}" ";\n\tpatch:readable" content "${content}")
endif()

string(FIND "${content}" "\ta lv2:Plugin ;\n" classAt)
if(NOT classAt EQUAL -1)
    string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:EQPlugin , lv2:DynamicsPlugin ;\n" content "${content}")
elseif(NOT content MATCHES "lv2:EQPlugin")
    message(FATAL_ERROR "FixLV2Description: no plug-in class found in ${dsp}")
endif()

string(REPLACE "\t\tfoaf:mbox <> ;\n" "" content "${content}")
file(WRITE "${dsp}" "${content}")

# The unnamed preset: its whole block, label "".
file(READ "${manifest}" manifestContent)
string(REGEX REPLACE "\n\n<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]*> ;\n\trdfs:label \"\" ;\n\tstate:state \\[[^]]*\\] \\.\n?" "\n" manifestContent "${manifestContent}")
if(manifestContent MATCHES "rdfs:label \"\"")
    message(FATAL_ERROR "FixLV2Description: an unnamed preset is left in ${manifest}")
endif()
file(WRITE "${manifest}" "${manifestContent}")

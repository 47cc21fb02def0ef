# Completes the LV2 description the framework writes into the bundle (run as a script after its helper):
#   cmake -DBUNDLE=<path to Orvalume.lv2> -P FinishLv2Manifest.cmake
# - the plug-in is classed as a reverb, in both files a host may read its class from;
# - the sidechain's audio inputs are marked as such, so that a host does not wire them as inputs 3 and 4 (they
#   stay ports a host must connect: the framework's wrapper reads every port it declares);
# - two-way parameters (switches and two-way choices) are declared as booleans: hosts show a toggle;
# - the one program, which has no name, is not listed as a preset: hosts would offer a preset without a name.
# Running it again on a finished bundle changes nothing.

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl" OR NOT EXISTS "${BUNDLE}/manifest.ttl")
    message(FATAL_ERROR "FinishLv2Manifest: no LV2 description in '${BUNDLE}'")
endif()

function(require_change before after what)
    if(before STREQUAL after AND NOT after MATCHES "lv2:ReverbPlugin")
        message(FATAL_ERROR "FinishLv2Manifest: the framework's description changed, cannot ${what}")
    endif()
endfunction()

# --- manifest.ttl
file(READ "${BUNDLE}/manifest.ttl" manifest)
set(original "${manifest}")
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n" manifest "${manifest}")
require_change("${original}" "${manifest}" "class the plug-in")

# A program preset is a subject line and four statements; only those without a name go.
string(REGEX REPLACE
       "<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]*> ;\n\trdfs:label \"\" ;\n\tstate:state [^\n]*\n"
       "" manifest "${manifest}")
if(manifest MATCHES "rdfs:label \"\"")
    message(FATAL_ERROR "FinishLv2Manifest: the framework's description changed, cannot drop the unnamed preset")
endif()
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

# --- dsp.ttl
file(READ "${BUNDLE}/dsp.ttl" dsp)
set(original "${dsp}")
# The plug-in's subject line, then (with an editor) the line naming its UI.
string(REGEX REPLACE "(<[^>\n]*>\n(\tui:ui [^\n]*\n)?)\ta lv2:Plugin ;\n" "\\1\ta lv2:Plugin , lv2:ReverbPlugin ;\n" dsp
       "${dsp}")
require_change("${original}" "${dsp}" "class the plug-in")

# The sidechain group and its ports.
if(NOT dsp MATCHES "lv2:isSideChain")
    string(REPLACE "\tlv2:name \"Sidechain\" ;\n\tlv2:symbol \"input_group_2\" .\n"
                   "\tlv2:name \"Sidechain\" ;\n\tpg:sideChainOf plug:input_group_1 ;\n\tlv2:symbol \"input_group_2\" .\n"
                   dsp "${dsp}")
    string(REGEX REPLACE "(\t\tpg:group plug:input_group_2 ;\n)(\t\tlv2:designation [^\n]*\n)"
           "\\1\\2\t\tlv2:portProperty lv2:isSideChain ;\n" dsp "${dsp}")
    if(NOT dsp MATCHES "lv2:isSideChain" OR NOT dsp MATCHES "pg:sideChainOf")
        message(FATAL_ERROR "FinishLv2Manifest: the framework's description changed, cannot mark the sidechain")
    endif()
endif()

# Two-way parameters: an enumeration with exactly two scale points becomes a toggled boolean. (One block at a
# time by its symbol: the blocks hold semicolons, which a CMake list would split at.)
set(index 0)
while(dsp MATCHES "plug:p${index}\n")
    # A block is its lines up to the empty line after it.
    if(dsp MATCHES "plug:p${index}\n\ta lv2:Parameter ;\n([^\n]+\n)*")
        set(parameterBlock "${CMAKE_MATCH_0}")
        string(REGEX MATCHALL "rdf:value" points "${parameterBlock}")
        list(LENGTH points numPoints)
        if(numPoints EQUAL 2 AND parameterBlock MATCHES "lv2:portProperty lv2:enumeration")
            string(REPLACE "rdfs:range atom:Float ;" "rdfs:range atom:Bool ;" switched "${parameterBlock}")
            string(REGEX REPLACE "lv2:portProperty lv2:enumeration[^;]*;" "lv2:portProperty lv2:toggled ;" switched
                   "${switched}")
            string(REPLACE "${parameterBlock}" "${switched}" dsp "${dsp}")
        endif()
    endif()
    math(EXPR index "${index} + 1")
endwhile()
if(NOT dsp MATCHES "rdfs:range atom:Bool")
    message(FATAL_ERROR "FinishLv2Manifest: the framework's description changed, cannot declare the switches")
endif()

file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

# Completes the LV2 description the framework writes into the bundle (run as a script after its helper):
#   cmake -DBUNDLE=<path to Orvalume.lv2> -P FinishLv2Manifest.cmake
# - the plug-in is classed as a reverb, in both files a host may read its class from;
# - the sidechain's audio inputs are marked as such, so that a host does not wire them as inputs 3 and 4 (they
#   stay ports a host must connect: the framework's wrapper reads every port it declares);
# - two-way parameters (switches and two-way choices) are declared as booleans: hosts show a toggle;
# - the one program, which has no name, is not listed as a preset: hosts would offer a preset without a name;
# - what the format's validator (lv2_validate) rejects is said the way the format defines it (see each step).
# Each step checks what it leaves, so running it again on a finished bundle changes nothing, and a framework
# whose output no longer has the expected shape fails the build.

if(NOT BUNDLE OR NOT EXISTS "${BUNDLE}/dsp.ttl" OR NOT EXISTS "${BUNDLE}/manifest.ttl")
    message(FATAL_ERROR "FinishLv2Manifest: no LV2 description in '${BUNDLE}'")
endif()

function(shape_changed what)
    message(FATAL_ERROR "FinishLv2Manifest: the framework's description changed, cannot ${what}")
endfunction()

# --- manifest.ttl
file(READ "${BUNDLE}/manifest.ttl" manifest)
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:ReverbPlugin ;\n" manifest "${manifest}")
if(NOT manifest MATCHES "\ta lv2:Plugin , lv2:ReverbPlugin ;\n")
    shape_changed("class the plug-in")
endif()

# A program preset is a subject line and four statements; only those without a name go.
string(REGEX REPLACE
       "<[^>\n]*:preset[0-9]+>\n\ta pset:Preset ;\n\tlv2:appliesTo <[^>\n]*> ;\n\trdfs:label \"\" ;\n\tstate:state [^\n]*\n"
       "" manifest "${manifest}")
if(manifest MATCHES "rdfs:label \"\"")
    shape_changed("drop the unnamed preset")
endif()
file(WRITE "${BUNDLE}/manifest.ttl" "${manifest}")

# --- dsp.ttl
file(READ "${BUNDLE}/dsp.ttl" dsp)
# The plug-in's subject line, then (with an editor) the line naming its UI. The plug-in is also a doap:Project:
# the maintainer and release the framework states belong to one.
set(pluginClasses "\ta lv2:Plugin , lv2:ReverbPlugin , doap:Project ;\n")
string(REGEX REPLACE "(<[^>\n]*>\n(\tui:ui [^\n]*\n)?)\ta lv2:Plugin( , lv2:ReverbPlugin)? ;\n" "\\1${pluginClasses}"
       dsp "${dsp}")
if(NOT dsp MATCHES "${pluginClasses}")
    shape_changed("class the plug-in")
endif()

# The maker publishes no address, for which the framework writes an empty IRI: that names this file, and hosts
# show its path as the e-mail. A bare address would name a file beside it; a mailbox is a mailto: IRI.
string(REPLACE "\t\tfoaf:mbox <> ;\n" "" dsp "${dsp}")
string(REGEX REPLACE "(foaf:mbox <)([^:>\n]+>)" "\\1mailto:\\2" dsp "${dsp}")
string(REGEX MATCHALL "foaf:mbox" mailboxes "${dsp}")
string(REGEX MATCHALL "foaf:mbox <mailto:[^>\n]+>" addresses "${dsp}")
list(LENGTH mailboxes numMailboxes)
list(LENGTH addresses numAddresses)
if(NOT numMailboxes EQUAL numAddresses)
    shape_changed("state the maintainer's mailbox")
endif()

# The sidechain group and its ports.
if(NOT dsp MATCHES "lv2:isSideChain")
    string(REPLACE "\tlv2:name \"Sidechain\" ;\n\tlv2:symbol \"input_group_2\" .\n"
                   "\tlv2:name \"Sidechain\" ;\n\tpg:sideChainOf plug:input_group_1 ;\n\tlv2:symbol \"input_group_2\" .\n"
                   dsp "${dsp}")
    string(REGEX REPLACE "(\t\tpg:group plug:input_group_2 ;\n)(\t\tlv2:designation [^\n]*\n)"
           "\\1\\2\t\tlv2:portProperty lv2:isSideChain ;\n" dsp "${dsp}")
    if(NOT dsp MATCHES "lv2:isSideChain" OR NOT dsp MATCHES "pg:sideChainOf")
        shape_changed("mark the sidechain")
    endif()
endif()

# Parameters. Port properties belong to ports only: the framework's lv2:enumeration and lv2:toggled on a
# parameter go (jalv and Ardour read neither there: they take a parameter's kind from its range; the scale
# points, which stay, name its choices). A parameter with exactly two scale points is a switch or a two-way
# choice: its range becomes atom:Bool, from which hosts show a toggle. (One block at a time by its symbol: the
# blocks hold semicolons, which a CMake list would split at.)
set(index 0)
while(dsp MATCHES "plug:p${index}\n")
    # A block is its lines up to the empty line after it.
    if(NOT dsp MATCHES "plug:p${index}\n\ta lv2:Parameter ;\n([^\n]+\n)*")
        shape_changed("describe the parameters")
    endif()
    set(parameterBlock "${CMAKE_MATCH_0}")
    string(REGEX REPLACE "\tlv2:portProperty [^\n]*\n" "" finished "${parameterBlock}")
    string(REGEX MATCHALL "rdf:value" points "${finished}")
    list(LENGTH points numPoints)
    if(numPoints EQUAL 2)
        string(REPLACE "\trdfs:range atom:Float ;\n" "\trdfs:range atom:Bool ;\n" finished "${finished}")
    endif()
    if(finished MATCHES "lv2:portProperty" OR NOT finished MATCHES "\trdfs:range atom:(Float|Bool) ;\n")
        shape_changed("describe the parameters")
    endif()
    string(REPLACE "${parameterBlock}" "${finished}" dsp "${dsp}")
    math(EXPR index "${index} + 1")
endwhile()
if(NOT dsp MATCHES "rdfs:range atom:Bool")
    shape_changed("declare the switches")
endif()

file(WRITE "${BUNDLE}/dsp.ttl" "${dsp}")

# --- ui.ttl (with an editor)
# The framework lists ui:noUserResize, a feature, as extension data, and opts:interface, extension data, as an
# optional feature. Hosts read a fixed size from the optional features, where ui:noUserResize (or ui:resize)
# stays; only the lists change, not what the UI's code offers. A list is its statement's line, then one object a
# line up to the one ending in a semicolon.
function(drop_from_ui_list statement object what)
    string(REGEX REPLACE "(\tlv2:${statement}\n(\t\t[^\n]*,\n)*)\t\t${object} ,\n" "\\1" result "${ui}")
    if(NOT result MATCHES "\tlv2:${statement}\n(\t\t[^\n]*,\n)*\t\t[^\n]*;\n")
        shape_changed("${what}")
    endif()
    if(CMAKE_MATCH_0 MATCHES "${object}")
        shape_changed("${what}")
    endif()
    set(ui "${result}" PARENT_SCOPE)
endfunction()
if(EXISTS "${BUNDLE}/ui.ttl")
    file(READ "${BUNDLE}/ui.ttl" ui)
    drop_from_ui_list(extensionData ui:noUserResize "list the UI's extension data")
    drop_from_ui_list(optionalFeature opts:interface "list the UI's features")
    file(WRITE "${BUNDLE}/ui.ttl" "${ui}")
endif()

#pragma once

#include <lv2/atom/atom.h>
#include <lv2/time/time.h>

#include <cstdint>

namespace orv::lv2host
{
// A host's transport position, as the body of a time:Position object: a frame, a speed, a beat, a bar and a bar
// beat, a tempo and a metre, each in the type hosts write it in.
struct TimePosition
{
    LV2_Atom_Object_Body object;
    LV2_Atom_Property_Body frameKey;
    int64_t frame;
    LV2_Atom_Property_Body speedKey;
    float speed;
    uint32_t pad1;
    LV2_Atom_Property_Body beatKey;
    double beat;
    LV2_Atom_Property_Body barKey;
    int64_t bar;
    LV2_Atom_Property_Body barBeatKey;
    float barBeat;
    uint32_t pad2;
    LV2_Atom_Property_Body bpmKey;
    float bpm;
    uint32_t pad3;
    LV2_Atom_Property_Body perBarKey;
    float perBar;
    uint32_t pad4;
};

// `map` maps a URI to its number.
template <typename Map>
TimePosition timePosition(Map&& map, int64_t frame, float speed, double beat, int64_t bar, float barBeat, float bpm,
                          float perBar)
{
    const auto key = [&](const char* uri, uint32_t size, const char* type) {
        return LV2_Atom_Property_Body {map(uri), 0, {size, map(type)}};
    };
    TimePosition body {};
    body.object = {0, map(LV2_TIME__Position)};
    body.frameKey = key(LV2_TIME__frame, 8, LV2_ATOM__Long);
    body.frame = frame;
    body.speedKey = key(LV2_TIME__speed, 4, LV2_ATOM__Float);
    body.speed = speed;
    body.beatKey = key(LV2_TIME__beat, 8, LV2_ATOM__Double);
    body.beat = beat;
    body.barKey = key(LV2_TIME__bar, 8, LV2_ATOM__Long);
    body.bar = bar;
    body.barBeatKey = key(LV2_TIME__barBeat, 4, LV2_ATOM__Float);
    body.barBeat = barBeat;
    body.bpmKey = key(LV2_TIME__beatsPerMinute, 4, LV2_ATOM__Float);
    body.bpm = bpm;
    body.perBarKey = key(LV2_TIME__beatsPerBar, 4, LV2_ATOM__Float);
    body.perBar = perBar;
    return body;
}
} // namespace orv::lv2host

// Keyframer section of a 3DS file. Node headers relink the slot tree by the
// parent numbers they carry, matched against the named-block numbers the mesh
// section gave the objects; tracks are stored in the records as read.
#include "engine/keyframes.h"

#include <string>

#include "engine/chunk_reader.h"
#include "engine/scene.h"
#include "shell/report.h"

namespace {

constexpr uint16_t no_parent = 0xFFFF;

// Bytes of the shortest key: frame, 2 unused bytes, flags and the value (no
// spline parameters) for a track, frame and 4 unused bytes for a hide track.
// Keys counted beyond what the chunk can hold get no room.
template <class Value>
constexpr uint32_t shortest_key_size = 6 + sizeof(Value) / sizeof(float) * 4;
constexpr uint32_t hide_key_size = 6;

struct TrackHeader {
    uint8_t loop_mode;
    uint16_t key_count;
};

// Flags, 8 unused bytes, the key count, 2 unused bytes.
bool read_track_header(SceneFile& file, uint32_t end, TrackHeader& header) {
    uint16_t flags, count;
    if (!read_u16(file, end, flags) || !skip_bytes(file, end, 8) || !read_u16(file, end, count) ||
        !skip_bytes(file, end, 2))
        return false;
    header = {loop_mode_of(flags), count};
    return true;
}

// The spline parameters a key's flags announce, one float per set bit in bit
// order; bits 5..15 carry floats nothing uses.
bool read_spline(SceneFile& file, uint32_t end, uint16_t key_flags, KeySpline& spline) {
    spline = {0, 0, 0, 0, 0};
    float* targets[5] = {&spline.tension, &spline.continuity, &spline.bias, &spline.ease_to,
                         &spline.ease_from};
    for (int bit = 0; bit < 16; ++bit) {
        if ((key_flags & (1u << bit)) == 0) continue;
        float value;
        if (!read_float(file, end, value)) return false;
        if (bit < 5) *targets[bit] = value;
    }
    return true;
}

bool read_value(SceneFile& file, uint32_t end, Vector& value) { return read_point(file, end, value); }
bool read_value(SceneFile& file, uint32_t end, float& value) { return read_float(file, end, value); }

// Replaces `track` with the chunk's keys; a short read keeps the keys read so far.
template <class Value>
void fill_track(SceneFile& file, uint32_t end, Track<Value>& track) {
    TrackHeader header;
    if (!read_track_header(file, end, header)) return;
    header.key_count = records_that_fit(file, end, header.key_count, shortest_key_size<Value>);
    track.loop_mode = header.loop_mode;
    track.key_count = header.key_count;
    track.frames.assign(header.key_count, 0);
    track.splines.assign(header.key_count, KeySpline{0, 0, 0, 0, 0});
    track.values.assign(header.key_count, Value{});
    for (uint16_t i = 0; i < header.key_count; ++i) {
        uint16_t frame, key_flags;
        if (!read_u16(file, end, frame) || !skip_bytes(file, end, 2) || !read_u16(file, end, key_flags))
            return;
        track.frames[i] = frame;
        if (!read_spline(file, end, key_flags, track.splines[i])) return;
        if (!read_value(file, end, track.values[i])) return;
    }
}

// True when `slot` is `node` or hangs below it: linking node under slot would close a loop.
bool is_within(const Scene& scene, int32_t slot, int32_t node) {
    for (int32_t steps = 0; steps <= scene.slot_capacity; ++steps) {
        if (slot == node) return true;
        if (slot < 0 || slot >= scene.slot_capacity || scene.render_slots[slot] == nullptr) return false;
        const RenderSlot& current = *scene.render_slots[slot];
        if (current.has_parent == 0) return false;
        slot = current.parent;
    }
    return true;
}

// Hangs slot `node` under every slot numbered `parent_number`, the last one
// winning; a link that would make the tree cyclic is not made.
void relink(Scene& scene, int32_t node, uint16_t parent_number) {
    RenderSlot& child = *scene.render_slots[node];
    for (int32_t i = 0; i < scene.slot_capacity; ++i) {
        const RenderSlot* candidate = scene.render_slots[i].get();
        if (candidate == nullptr || candidate->node_number != parent_number) continue;
        if (is_within(scene, i, node)) continue;
        child.parent = i;
        child.has_parent = candidate->has_parent;
    }
}

void read_node(SceneFile& file, uint32_t end, LoadContext& context, uint8_t kind) {
    context.node_kind = kind;
    read_chunks(file, end, context);
}

}  // namespace

uint8_t loop_mode_of(uint16_t track_flags) {
    if ((track_flags & 3) == 3) return loop_loop;
    if ((track_flags & 2) != 0) return loop_repeat;
    return loop_single;
}

void read_camera_node(SceneFile& file, uint32_t end, LoadContext& context) {
    read_node(file, end, context, slot_camera);
}
void read_light_node(SceneFile& file, uint32_t end, LoadContext& context) {
    read_node(file, end, context, slot_light);
}
void read_light_target_node(SceneFile& file, uint32_t end, LoadContext& context) {
    read_node(file, end, context, 7);
}

void read_node_header(SceneFile& file, uint32_t end, LoadContext& context) {
    Scene& scene = *context.scene;
    std::string name;
    uint16_t parent_number;
    if (!read_name(file, end, name) || !skip_bytes(file, end, 4) || !read_u16(file, end, parent_number))
        return;

    // After a camera block the numbers no longer line up with the objects.
    if (parent_number != no_parent && context.last_named_kind != slot_camera) {
        const int32_t node = find_slot(scene, name.c_str(), 0);
        if (node >= 0) relink(scene, node, parent_number);
    }

    context.track_target = nullptr;
    if (context.node_kind == slot_camera) {
        context.current_camera = nullptr;
    } else if (context.node_kind == slot_light) {
        const int32_t light = find_slot(scene, name.c_str(), slot_light);
        context.current_light = light >= 0 ? scene.lights[light].get() : nullptr;
        if (context.current_light != nullptr) context.track_target = &context.current_light->position_track;
    } else if (context.node_kind == 7) {
        const int32_t light = find_slot(scene, name.c_str(), slot_light);
        if (light >= 0 && scene.lights[light] != nullptr)
            context.track_target = &scene.lights[light]->target_track;
    }
}

void read_position_track(SceneFile& file, uint32_t end, LoadContext& context) {
    if (context.track_target != nullptr) fill_track(file, end, *context.track_target);
}

void read_scale_track(SceneFile& file, uint32_t end, LoadContext& context) {
    if (context.current_object != nullptr) fill_track(file, end, context.current_object->scale_track);
}

void read_fov_track(SceneFile& file, uint32_t end, LoadContext& context) {
    if (context.current_camera != nullptr) fill_track(file, end, context.current_camera->fov_track);
}

void read_roll_track(SceneFile& file, uint32_t end, LoadContext& context) {
    if (context.current_camera != nullptr) fill_track(file, end, context.current_camera->roll_track);
}

void read_hide_track(SceneFile& file, uint32_t end, LoadContext& context) {
    if (context.current_object == nullptr) return;
    HideTrack& track = context.current_object->hide_track;
    TrackHeader header;
    if (!read_track_header(file, end, header)) return;
    header.key_count = records_that_fit(file, end, header.key_count, hide_key_size);
    track.loop_mode = header.loop_mode;
    track.key_count = header.key_count;
    track.frames.assign(header.key_count, 0);
    for (uint16_t i = 0; i < header.key_count; ++i) {
        uint16_t frame;
        if (!read_u16(file, end, frame)) return;
        track.frames[i] = frame;
        report_line("Frame: %d\n", frame);
        if (!skip_bytes(file, end, 4)) return;
    }
}

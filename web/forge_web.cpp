// zandrik-forge-web: the forge for the page's workers. The data is forged in
// jobs, each one piece of a file (a picture of the archive, the music's head
// with its patterns or one of its instruments, the scene); the workers take
// jobs from the page one at a time, call zf_forge and post the bytes back, so
// the data is forged side by side and off the page's own thread while the
// show's program downloads and compiles, and the page puts each file's pieces
// back to back.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "forge/forge.h"

namespace {

// The files as the page numbers them.
enum File { archive_file = 0, module_file = 1, scene_file = 2 };

struct Job {
    int file;
    int piece;  // its place in the file
};

// The jobs that take longest, longest first, as measured in the browser
// (its first, unoptimised code, beside the show's own start): the pad
// (instrument 8, about 95 ms), the opening's three pictures (70 to 85 ms
// each), the crash (6), three more pictures, the bass (7) and the bell
// (12), 35 to 60 ms each; every other job takes under 35 ms. They go out
// first, so the jobs left for the end are short ones and the workers finish
// together; then the music's other pieces, so it is whole early and the
// page opens its song while the pictures are still being forged.
constexpr Job long_jobs[] = {{module_file, 8},  {archive_file, 0}, {archive_file, 1}, {archive_file, 2},
                             {module_file, 6},  {archive_file, 8}, {archive_file, 9}, {archive_file, 7},
                             {module_file, 7},  {module_file, 12}, {archive_file, 6}, {archive_file, 10}};

// Every job once: the long ones, then the music's, the archive's and the scene's others.
std::vector<Job> make_jobs() {
    std::vector<Job> jobs;
    auto add = [&jobs](int file, int piece) {
        const bool listed = std::any_of(jobs.begin(), jobs.end(),
                                        [=](const Job& j) { return j.file == file && j.piece == piece; });
        if (!listed) jobs.push_back({file, piece});
    };
    const int pieces[] = {archive_picture_count(), module_piece_count(), 1};
    for (const Job& job : long_jobs)
        if (job.piece < pieces[job.file]) add(job.file, job.piece);
    for (int file : {module_file, archive_file, scene_file})
        for (int piece = 0; piece < pieces[file]; ++piece) add(file, piece);
    return jobs;
}

const std::vector<Job>& jobs() {
    static const std::vector<Job> all = make_jobs();
    return all;
}

std::vector<uint8_t> forged;

bool known(int job) { return job >= 0 && job < static_cast<int>(jobs().size()); }

}  // namespace

extern "C" {

// The jobs, numbered 0 to zf_jobs() - 1 in the order the page hands them out.
EMSCRIPTEN_KEEPALIVE int zf_jobs() { return static_cast<int>(jobs().size()); }

// The file of job `job` (0 zandrik.dat, 1 ZANDRIK.XM, 2 ZANDRIK.3DS) and its
// piece's place in it (the pieces of a file back to back are the file); -1
// for a job there is not.
EMSCRIPTEN_KEEPALIVE int zf_job_file(int job) { return known(job) ? jobs()[job].file : -1; }
EMSCRIPTEN_KEEPALIVE int zf_job_piece(int job) { return known(job) ? jobs()[job].piece : -1; }

// Forges job `job` and returns its bytes, valid until the next call; zf_size
// gives their count. Null for a job there is not.
EMSCRIPTEN_KEEPALIVE const uint8_t* zf_forge(int job) {
    if (!known(job)) {
        forged.clear();
        return nullptr;
    }
    const Job& j = jobs()[job];
    switch (j.file) {
        case archive_file: forged = forge_archive_entry(j.piece); break;
        case module_file: forged = forge_module_piece(j.piece); break;
        default: forged = forge_scene(); break;
    }
    return forged.data();
}

EMSCRIPTEN_KEEPALIVE double zf_size() { return static_cast<double>(forged.size()); }

}  // extern "C"

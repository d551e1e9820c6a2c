#include "platform/output.h"

#include <chrono>

#include "platform/output_parts.h"

namespace bmp565 {

namespace {

// How the output is being written.
enum class WriteMode {
    none,
    temporary,  // a new file beside the target, published once complete
    direct,     // into the device, FIFO or pipe itself
    inPlace,    // into the disk file itself: its earlier content is lost on failure
};

const char kIsDirectory[] = "is a directory";
const char kWrittenEarlier[] = "written earlier in this run";
const char kLostInPlace[] = "written in place; its earlier content is lost";
const char kNotRevisited[] = "is not written under a temporary name, so what was written cannot be gone back over";

std::string (*temporaryNames)() = nullptr;

// Six letters that differ from run to run and from call to call.
std::string ownTemporaryName() {
    static std::uint64_t state = static_cast<std::uint64_t>(
        std::chrono::steady_clock::now().time_since_epoch().count()) ^ reinterpret_cast<std::uintptr_t>(&state);
    state = state * 6364136223846793005u + 1442695040888963407u;
    std::string name = "bmp565-aaaaaa.tmp";
    for (int i = 0; i < 6; ++i) name[7 + i] = static_cast<char>('a' + (state >> (40 + 4 * i)) % 26);
    return name;
}

}  // namespace

const char kNameNotExact[] = "the name does not convert exactly into the system's names";

std::string nextTemporaryName() { return temporaryNames ? temporaryNames() : ownTemporaryName(); }

void useTemporaryNames(std::string (*source)()) { temporaryNames = source; }

std::uint64_t idStamp(std::uint64_t changedNs, std::uint64_t size) { return changedNs ^ (size << 32); }

std::string Cause::text() const {
    std::string said = reason ? std::string(reason) : systemErrorText(error);
    if (consequence) said += std::string("; ") + consequence;
    return said;
}

bool WrittenOutputs::contains(const FileId& id) const {
    return id.known && ids_.count({id.volume, id.index, id.index2, id.stamp}) != 0;
}

void WrittenOutputs::add(const FileId& id) {
    if (id.known) ids_.insert({id.volume, id.index, id.index2, id.stamp});
}

struct OutputFile::State {
    TargetPtr target;
    TargetInfo info;
    WriteMode mode = WriteMode::none;
    bool itselfPlanned = false;  // the target itself is to be opened by openPlanned()
    bool neverWait = false;
    bool replacing = false;
    bool emptied = false;  // an in-place write has begun
    Cause cause;
    FileId written;

    OpenResult refuse(const char* reason) {
        cause = Cause{0, reason, nullptr};
        return OpenResult::cannotCreate;
    }
    OpenResult writeItself(WriteMode how, bool noWait) {
        mode = how;
        itselfPlanned = true;
        neverWait = noWait;
        return OpenResult::opened;
    }
};

namespace {

bool isJudged(const OutputFile::State& out, const OutputRequest& request) {
    return request.mustKeep && (out.info.throughLink || !request.judgeOnlyThroughLinks);
}

// A file that the caller keeps, or one that cannot be read to be judged:
// what cannot be read may well be a picture.
bool mustBeKept(OutputFile::State& out, const OutputRequest& request) {
    if (!isJudged(out, request)) return false;
    std::uint8_t head[64];
    const std::size_t count = readTargetHead(*out.target, head, sizeof head);
    if (count == 0 && out.info.size > 0) {
        out.cause = lastSystemError();
        return true;
    }
    if (!request.mustKeep(head, count, out.info.size)) return false;
    out.cause = Cause{0, request.keepReason, nullptr};
    return true;
}

// A file that this run has written or read already (one of the sources of
// a table), or one that the caller keeps: left as it is, with the cause.
bool isLeftAlone(OutputFile::State& out, const OutputRequest& request) {
    if (request.written && request.written->contains(out.info.id)) {
        out.refuse(request.writtenReason ? request.writtenReason : kWrittenEarlier);
        return true;
    }
    return mustBeKept(out, request);
}

// An existing disk file: kept where it must be, else replaced through a
// temporary file, or written in place where nothing may be made or renamed
// beside it.
OpenResult openOverDiskFile(OutputFile::State& out, const OutputRequest& request) {
    if (out.info.refusal.error || out.info.refusal.reason) {
        out.cause = out.info.refusal;
        return OpenResult::cannotCreate;
    }
    if (isLeftAlone(out, request)) return OpenResult::cannotCreate;
    out.replacing = true;
    if (out.info.renameRefused) return out.writeItself(WriteMode::inPlace, false);
    switch (createTemporary(*out.target, true, out.cause)) {
    case TemporaryResult::created: out.mode = WriteMode::temporary; return OpenResult::opened;
    case TemporaryResult::refusedHere: return out.writeItself(WriteMode::inPlace, false);
    case TemporaryResult::failed: break;
    }
    return OpenResult::cannotCreate;
}

// A named stream of a file (x.bmp:thumb), which no file can be renamed
// onto: written in place. Writing it changes its file, so it is refused
// wherever the file itself would be left alone.
OpenResult openStream(OutputFile::State& out, const OutputRequest& request) {
    if (isLeftAlone(out, request)) return OpenResult::cannotCreate;
    return out.writeItself(WriteMode::inPlace, false);
}

// A new file: made under a temporary name, or, where the folder refuses
// such a file but may take the new one itself (a Windows folder whose access
// list lets files be created but not deleted), made under its own name, as
// opening it would make it.
OpenResult openNewFile(OutputFile::State& out) {
    switch (createTemporary(*out.target, false, out.cause)) {
    case TemporaryResult::created: out.mode = WriteMode::temporary; return OpenResult::opened;
    case TemporaryResult::refusedHere: return out.writeItself(WriteMode::direct, false);
    case TemporaryResult::failed: break;
    }
    return OpenResult::cannotCreate;
}

}  // namespace

OutputFile::OutputFile() : state_(new State) {}

OutputFile::~OutputFile() { discard(); }

OpenResult OutputFile::open(const std::string& name, const OutputRequest& request) {
    const OpenResult result = plan(name, request);
    if (result != OpenResult::opened || openPlanned()) return result;
    return OpenResult::cannotCreate;
}

bool OutputFile::openPlanned() {
    State& out = *state_;
    if (!out.itselfPlanned) return out.mode != WriteMode::none;
    out.itselfPlanned = false;
    if (openTargetItself(*out.target, out.neverWait, out.cause)) return true;
    out.mode = WriteMode::none;
    return false;
}

OpenResult OutputFile::plan(const std::string& name, const OutputRequest& request) {
    State& out = *state_;
    out.target = findTarget(name, request.derived, out.info, out.cause);
    if (!out.target) return OpenResult::cannotCreate;
    if (out.info.kind == TargetKind::absent) return openNewFile(out);
    if (out.info.id == streamFileId(request.source)) return OpenResult::sameAsSource;
    switch (out.info.kind) {
    case TargetKind::directory: return out.refuse(kIsDirectory);
    case TargetKind::notDiskFile: return out.writeItself(WriteMode::direct, request.neverWait);
    case TargetKind::openFile:
        return out.writeItself(out.info.standardOutput ? WriteMode::direct : WriteMode::inPlace, request.neverWait);
    case TargetKind::stream: return openStream(out, request);
    case TargetKind::diskFile: return openOverDiskFile(out, request);
    case TargetKind::absent: break;
    }
    return OpenResult::cannotCreate;
}

bool OutputFile::write(const std::uint8_t* bytes, std::size_t size) {
    State& out = *state_;
    if (out.mode == WriteMode::inPlace && !out.emptied) {
        if (!emptyTargetFile(*out.target, out.cause)) return false;
        out.emptied = true;
    }
    if (writeTarget(*out.target, bytes, size, out.cause)) return true;
    if (out.emptied) out.cause.consequence = kLostInPlace;
    return false;
}

bool OutputFile::seek(std::uint64_t offset) {
    State& out = *state_;
    if (out.mode == WriteMode::temporary) return seekTarget(*out.target, offset, out.cause);
    out.cause = Cause{0, kNotRevisited, nullptr};
    return false;
}

bool OutputFile::readBack(std::uint8_t* bytes, std::size_t size) {
    State& out = *state_;
    if (out.mode == WriteMode::temporary) return readTarget(*out.target, bytes, size, out.cause);
    out.cause = Cause{0, kNotRevisited, nullptr};
    return false;
}

bool OutputFile::commit() {
    State& out = *state_;
    const WriteMode mode = out.mode;
    out.mode = WriteMode::none;
    if (mode == WriteMode::none) return false;
    if (mode == WriteMode::temporary) {
        if (out.replacing && !carryOverAttributes(*out.target, out.cause)) {
            removeTemporary(*out.target);
            return false;
        }
        return publishTemporary(*out.target, out.replacing, out.written, out.cause);
    }
    if (closeTargetItself(*out.target, out.written, out.cause)) return true;
    if (mode == WriteMode::inPlace && out.emptied) out.cause.consequence = kLostInPlace;
    return false;
}

void OutputFile::discard() {
    State& out = *state_;
    if (out.target) removeTemporary(*out.target);
    out.mode = WriteMode::none;
}

FileId OutputFile::written() const { return state_->written; }

const Cause& OutputFile::cause() const { return state_->cause; }

const char* OutputFile::lossOnFailure() const { return state_->emptied ? kLostInPlace : nullptr; }

bool OutputFile::publishesWhole() const { return state_->mode == WriteMode::temporary; }

}  // namespace bmp565

// The one output driver of bmp565-export and bmp565-preview: an output
// named on the command line, a file or "-" for standard output, written as
// one transaction (platform/output.h through io/file_io.h), and the one
// printer of what went wrong. (bmp565 itself keeps its own texts and counts,
// and takes FileSink as it is.)
#pragma once

#include <string>

#include "bitmap/bitmap.h"
#include "io/file_io.h"
#include "platform/output.h"

namespace bmp565 {

// Prints "PROGRAM: NAME: REASON" on standard error; returns 1, the exit
// status of a run that failed.
int failWith(const std::string& name, const std::string& reason);

// A command line that makes no sense: "PROGRAM: ERROR" where there is an
// error to say, then `usage`, on standard error; returns 2.
int usageFailure(const std::string& error, const char* usage);

// What --help or --version asked for, on standard output: 0, or 1 where
// not all of it arrived.
int printAnswer(const std::string& text);

class Output {
public:
    // `name` is "-" for standard output; `index` is its place in argv (-1
    // where it is not named there). `sameAsSource` is what is said of a file
    // that is the source itself.
    Output(const std::string& name, int index, const OutputRequest& request, const char* sameAsSource = nullptr);

    bool isStandardOutput() const { return standard_; }
    // How messages name it: its name, or "standard output".
    const std::string& shownName() const { return shown_; }

    // Chooses how the output is written, before anything of it is seen
    // (OutputFile::plan); standard output has nothing to choose. False where
    // it cannot be written, with failure(). Asked again, it gives the same answer.
    bool plan();
    // Whether a failure before finish() leaves no trace of it; known once planned.
    bool publishesWhole() const { return !standard_ && file_.publishesWhole(); }
    // Opens it, planning it first where that was not done.
    bool open();
    ByteSink& sink();
    // Publishes a file, or hands standard output all that was written.
    bool finish();

    // What any failure from now on costs an earlier file written in place.
    const char* lossOnFailure() const { return standard_ ? nullptr : file_.lossOnFailure(); }
    // Why planning, opening, a write or finishing failed.
    std::string failure() const;
    // Prints failure() under its name; returns 1.
    int fail() const { return failWith(shown_, failure()); }

    // Prints why a copy into the output that did not finish failed: the
    // output's cause, or the source's `readFailure` under `sourceName` and,
    // where `tellLoss`, what that cost an earlier file written in place.
    // Returns 1.
    int failedCopy(WriteResult result, const std::string& sourceName, const std::string& readFailure,
                   bool tellLoss = true) const;

private:
    bool standard_;
    std::string shown_;
    FileSink file_;
    StandardOutputSink standardOutput_;
    const char* sameAsSource_;
    bool planned_ = false;
    bool plannedWell_ = false;
};

}  // namespace bmp565

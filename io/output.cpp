/*
 * Carries an output to a file or standard output behind one set of calls, and prints failures with
 * the exit status to return. A caller opens the output, writes to its sink and then calls
 * finish(), without which a file is not published.
 */
#include "io/output.h"

#include <cstdio>

#include "platform/console.h"
#include "platform/files.h"

namespace bmp565 {

int failWith(const std::string& name, const std::string& reason) {
    printCause(name.c_str(), reason);
    return 1;
}

int usageFailure(const std::string& error, const char* usage) {
    if (!error.empty()) printCause(nullptr, error);
    std::fputs(usage, stderr);
    return 2;
}

int printAnswer(const std::string& text) {
    // The flush makes a failed write show here, as fputs may only have buffered the text.
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
}

// The name and the file are initialised from standard_, which must stay declared before them.
Output::Output(const std::string& name, int index, const OutputRequest& request, const char* sameAsSource)
    : standard_(name == "-"), shown_(standard_ ? "standard output" : name),
      file_(name, request, standard_ || argumentIsExact(index)), sameAsSource_(sameAsSource) {}

bool Output::plan() {
    // The first answer is kept, so open() after plan() does not plan the file twice.
    if (!planned_) plannedWell_ = standard_ || file_.plan();
    planned_ = true;
    return plannedWell_;
}

bool Output::open() {
    if (standard_) return true;
    return plan() && file_.openPlanned();
}

ByteSink& Output::sink() {
    if (standard_) return standardOutput_;
    return file_;
}

bool Output::finish() { return standard_ ? standardOutput_.finish() : file_.commit(); }

std::string Output::failure() const {
    if (standard_) return standardOutput_.cause().text();
    if (file_.result() == OpenResult::sameAsSource && sameAsSource_) return sameAsSource_;
    return file_.cause().text();
}

// Any result but writeFailed is taken as a failed read, so this is for failures only. The loss is
// printed as a second message, under the output's name.
int Output::failedCopy(WriteResult result, const std::string& sourceName, const std::string& readFailure,
                       bool tellLoss) const {
    if (result == WriteResult::writeFailed) return fail();
    failWith(sourceName, readFailure);
    const char* loss = tellLoss ? lossOnFailure() : nullptr;
    return loss ? failWith(shown_, loss) : 1;
}

}  // namespace bmp565

#include "headless/pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <utility>

namespace pmsbench {

namespace {

// What the interpreter may keep for its backtracking (in KiB) and how deep
// it may nest: beyond them a line is over its budget as well.
constexpr uint32_t HeapLimitKiB = 16 * 1024;
constexpr uint32_t DepthLimit = 100'000;
// The stack of the compiled code, which grows as a pattern needs it.
constexpr PCRE2_SIZE JitStackStart = 32 * 1024;
constexpr PCRE2_SIZE JitStackMax = 512 * 1024;

QString errorText(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer / sizeof buffer[0]);
    return length < 0 ? QStringLiteral("error %1").arg(code)
                      : QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

// What matching needs besides the code, made once for the thread that
// matches (the event loop's): the limits, the stack of compiled code and
// room for where a match lies.
struct Matching
{
    pcre2_match_context *context = pcre2_match_context_create(nullptr);
    pcre2_jit_stack *jitStack = pcre2_jit_stack_create(JitStackStart, JitStackMax, nullptr);
    pcre2_match_data *data = pcre2_match_data_create(1, nullptr);

    Matching()
    {
        if (!context)
            return;
        pcre2_set_match_limit(context, Pattern::StepsPerLine);
        pcre2_set_depth_limit(context, DepthLimit);
        pcre2_set_heap_limit(context, HeapLimitKiB);
        if (jitStack)
            pcre2_jit_stack_assign(context, nullptr, jitStack);
    }
    Matching(const Matching &) = delete;
    Matching &operator=(const Matching &) = delete;
    ~Matching()
    {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
    }
};

} // namespace

struct Pattern::Code
{
    QString pattern;
    pcre2_code *code = nullptr;
    bool compiled = false; // for this machine, once used

    Code() = default;
    Code(const Code &) = delete;
    Code &operator=(const Code &) = delete;
    ~Code() { pcre2_code_free(code); }
};

Pattern::Pattern(std::shared_ptr<Code> code)
    : m_code(std::move(code))
{ }

std::variant<Pattern, QString> Pattern::compile(const QString &pattern)
{
    auto code = std::make_shared<Code>();
    code->pattern = pattern;
    int error = 0;
    PCRE2_SIZE offset = 0;
    code->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()), PCRE2_UTF,
                               &error, &offset, nullptr);
    if (!code->code)
        return QStringLiteral("%1 at offset %2").arg(errorText(error)).arg(offset);
    return Pattern(std::move(code));
}

Pattern::Match Pattern::match(QStringView line) const
{
    thread_local Matching matching;
    if (!matching.context || !matching.data)
        return Match::OverBudget;
    // Compiled for this machine when first used, not for every line of a
    // script that is never reached; without a compiler the interpreter runs,
    // under the same budget.
    if (!std::exchange(m_code->compiled, true))
        pcre2_jit_compile(m_code->code, PCRE2_JIT_COMPLETE);
    const int result = pcre2_match(m_code->code, reinterpret_cast<PCRE2_SPTR>(line.utf16()), PCRE2_SIZE(line.size()), 0,
                                   0, matching.data, matching.context);
    if (result >= 0)
        return Match::Yes;
    switch (result) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
    case PCRE2_ERROR_NOMEMORY:
        return Match::OverBudget;
    default:
        // No match, or a line that is no valid UTF-16: it cannot hold what was asked for.
        return Match::No;
    }
}

const QString &Pattern::pattern() const
{
    return m_code->pattern;
}

} // namespace pmsbench

#pragma once

// The command line that starts a program as a child process, in the form execv takes.

#include <string>
#include <vector>

namespace adif2trovak::testing_support {

/// `program` followed by `args`. In a cross-build whose tests run under an emulator
/// (ADIF2TROVAK_TEST_EMULATOR, the emulator's path), the emulator starts the program: a
/// foreign program cannot be started directly unless the kernel knows the emulator
/// (binfmt_misc), which a plain machine or container does not.
class ProgramCommand {
public:
    ProgramCommand(const std::string& program, const std::vector<std::string>& args) {
#ifdef ADIF2TROVAK_TEST_EMULATOR
        m_text.push_back(ADIF2TROVAK_TEST_EMULATOR);
#endif
        m_text.push_back(program);
        m_text.insert(m_text.end(), args.begin(), args.end());
        for (std::string& arg : m_text) {
            m_argv.push_back(arg.data());
        }
        m_argv.push_back(nullptr);
    }
    ProgramCommand(const ProgramCommand&) = delete;
    ProgramCommand& operator=(const ProgramCommand&) = delete;

    /// What to start: the emulator, or the program itself.
    const char* file() const {
        return m_argv.front();
    }
    /// Every argument, the first naming the program, ending with a null pointer.
    char* const* argv() const {
        return m_argv.data();
    }

private:
    std::vector<std::string> m_text;
    std::vector<char*> m_argv;
};

} // namespace adif2trovak::testing_support

// Permission checks do not apply to root: while an AsOrdinaryUser lives, a
// test that runs as root acts as the unprivileged user "nobody" (effective
// ids only, so it can switch back), and its temporary directory is given to
// that user (as a user's own start folder is theirs, not open to everyone)
// and given back afterwards. Run as an ordinary user it changes nothing.
#pragma once

#include "tests/support/run_program.h"
#include <sys/types.h>

#include <string>

class TempDir;

class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const TempDir& dir);
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    const TempDir& dir_;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    bool switched_ = false;
};

// Two operators of a line whose operators share a group.
inline constexpr gid_t kLineGroup = 3000;
inline constexpr uid_t kFirstOperator = 2001;
inline constexpr uid_t kSecondOperator = 2002;

// Gives path, as root, to root and the line's group, with mode.
void ShareWithLine(const std::string& path, mode_t mode);

// While it lives, a test that runs as root acts as uid with gid its one
// group (effective ids only), as an operator of such a line. The test's
// folders must let that user through.
class AsGroupMember {
public:
    AsGroupMember(uid_t uid, gid_t gid);
    ~AsGroupMember();
    AsGroupMember(const AsGroupMember&) = delete;
    AsGroupMember& operator=(const AsGroupMember&) = delete;

private:
    bool switched_ = false;
};

// Runs program in a child that is wholly "nobody" when the test runs as root
// (real and effective ids, no supplementary groups), so it holds no privilege
// but what the program file itself grants; run as an ordinary user, as that
// user. The program must lie where that user may run it.
ProgramRun RunProgramAsOrdinaryUser(const std::string& program, const std::vector<std::string>& args,
                                    const std::map<std::string, std::optional<std::string>>& env = {});

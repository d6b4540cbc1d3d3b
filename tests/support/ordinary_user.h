// Permission checks do not apply to root: while an AsOrdinaryUser lives, a
// test that runs as root acts as the unprivileged user "nobody" (effective
// ids only, so it can switch back), and its temporary directory is opened to
// that user. Run as an ordinary user it changes nothing.
#pragma once

class TempDir;

class AsOrdinaryUser {
public:
    explicit AsOrdinaryUser(const TempDir& dir);
    ~AsOrdinaryUser();
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;

private:
    bool switched_ = false;
};

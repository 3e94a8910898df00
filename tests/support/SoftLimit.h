// A soft resource limit (setrlimit) lowered for a scope and put back after it.
#pragma once

#include <sys/resource.h>

#include <cstdint>

class SoftLimit
{
  public:
    // Reads the present limits, then sets only the soft limit to bytes and keeps the hard one; a
    // request above a finite hard limit is not attempted, so m_ok stays false.
    SoftLimit(int resource, uint64_t bytes) : m_resource(resource)
    {
        m_ok = ::getrlimit(resource, &m_old) == 0;
        struct rlimit lowered = m_old;
        lowered.rlim_cur = rlim_t(bytes);
        m_ok = m_ok && (m_old.rlim_max == RLIM_INFINITY || lowered.rlim_cur <= m_old.rlim_max) &&
               ::setrlimit(resource, &lowered) == 0;
    }
    ~SoftLimit()
    {
        // Restores the saved limits only if the lowering succeeded.
        if (m_ok)
            ::setrlimit(m_resource, &m_old);
    }
    SoftLimit(const SoftLimit &) = delete;
    SoftLimit &operator=(const SoftLimit &) = delete;
    bool Ok() const { return m_ok; }

  private:
    int m_resource;
    struct rlimit m_old = {};
    bool m_ok = false;
};

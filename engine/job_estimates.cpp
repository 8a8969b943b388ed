#include "engine/job_estimates.h"

#include "engine/estimate_shots.h"

#include <array>

#include "job/plate_job.h"
#include "solver/shoot_boundary_values.h"

namespace plate {

namespace {

// The estimates that `wants` asks for, from the three shootings of a job
// that may have them.
job_estimates estimates_from(const prepared_job& job, estimate_wants wants,
                             const estimate_shot& ten, const estimate_shot& settled,
                             const estimate_shot& fine) {
    job_estimates out;
    if (wants.rows) out.rows = estimate_from_shots(job.parameters, ten, settled, fine);
    if (wants.maxima) {
        out.maxima =
            summary_error_from_shots(job.parameters, ten.summary, settled.summary, fine.summary);
    }
    return out;
}

// What a job without an estimate says of it, in both.
job_estimates none_for(const prepared_job& job, const std::string& why) {
    job_estimates out;
    out.rows = no_estimate(job.parameters.interval_count, why);
    out.maxima.unavailable = why;
    return out;
}

}  // namespace

namespace {

// A job's estimates made alone, its shootings one after the other.
job_estimates estimate_alone(const prepared_job& job, estimate_wants wants) {
    const std::string why = why_no_estimate(job.parameters);
    if (!why.empty()) return none_for(job, why);
    const std::int32_t n = job.parameters.interval_count;
    if (job.parameters.case_job) {
        // Met by superposition: its settled shooting is its shooting at N.
        const estimate_shot ten = case_rows_for_estimate(job, n, 1, wants);
        return estimates_from(job, wants, ten, ten, case_rows_for_estimate(job, 2 * n, 2, wants));
    }
    const estimate_shot ten = shoot_for_estimate(job, n, estimate_shooting::ten_iterations, wants);
    const estimate_shot settled = shoot_for_estimate(job, n, estimate_shooting::settled, wants);
    return estimates_from(job, wants, ten, settled,
                          shoot_for_estimate(job, n, estimate_shooting::settled_fine, wants));
}

// The rows that a job's three shootings keep until its estimate is made:
// N + 1 at N, twice, and N + 1 of the 2N + 1 at 2N.
std::size_t kept_rows_of(const prepared_job& job, estimate_wants wants) {
    if (!wants.rows) return 0;
    return 3 * (static_cast<std::size_t>(job.parameters.interval_count) + 1);
}

// Jobs `members` of `jobs`, each of which may have an estimate and is no
// case job, estimated with their shootings side by side: the three of job
// m are cases 3m, 3m + 1 and 3m + 2, in the order an estimate makes them.
class estimate_batch {
public:
    estimate_batch(const prepared_job* const* jobs, const std::vector<std::size_t>& members,
                   estimate_wants wants, std::vector<job_estimate_outcome>& out)
        : jobs_(jobs), members_(members), wants_(wants), out_(out),
          shots_(members.size()), failures_(members.size()),
          left_(members.size(), estimate_shooting_count) {}

    void run() {
        std::vector<case_to_shoot> cases;
        cases.reserve(members_.size() * estimate_shooting_count);
        for (const std::size_t index : members_) {
            const prepared_job& job = *jobs_[index];
            for (int s = 0; s < estimate_shooting_count; ++s) {
                const estimate_shooting shooting = static_cast<estimate_shooting>(s);
                case_to_shoot c;
                c.step_count =
                    store_job_at(job, shooting_interval_count(shooting, job.parameters.interval_count));
                c.job = plate_job;
                if (shooting != estimate_shooting::ten_iterations) {
                    c.iterations = case_iterations::settled;
                    c.most_iterations = most_settling_iterations;
                }
                cases.push_back(c);
            }
        }
        shoot_cases(cases.data(), cases.size(), [&](std::size_t k) { take(k, cases[k]); });
    }

private:
    // Shooting k has ended, the record holding it: its rows taken as an
    // estimate alone takes them, and the job's estimates made once its
    // three are in.
    void take(std::size_t k, const case_to_shoot& c) {
        const std::size_t m = k / estimate_shooting_count;
        const int s = static_cast<int>(k % estimate_shooting_count);
        const estimate_shooting shooting = static_cast<estimate_shooting>(s);
        const prepared_job& job = *jobs_[members_[m]];
        try {
            estimate_shot& shot = shots_[m][static_cast<std::size_t>(s)];
            shot = take_shot_rows(job.parameters,
                                  shooting_interval_count(shooting, job.parameters.interval_count),
                                  c.step_count, shooting_row_stride(shooting), wants_);
            if (shooting != estimate_shooting::ten_iterations) shot.outcome = c.outcome;
        } catch (...) {
            failures_[m][static_cast<std::size_t>(s)] = std::current_exception();
        }
        if (--left_[m] == 0) finish(m);
    }

    // Alone, the first of a job's shootings to fail would have ended its
    // estimate.
    void finish(std::size_t m) {
        job_estimate_outcome& out = out_[members_[m]];
        for (const std::exception_ptr& failure : failures_[m]) {
            if (failure && !out.failure) out.failure = failure;
        }
        if (!out.failure) {
            try {
                const std::array<estimate_shot, estimate_shooting_count>& shots = shots_[m];
                out.estimates = estimates_from(*jobs_[members_[m]], wants_, shots[0], shots[1],
                                               shots[2]);
            } catch (...) {
                out.failure = std::current_exception();
            }
        }
        shots_[m] = {};
    }

    const prepared_job* const* jobs_;
    const std::vector<std::size_t>& members_;
    estimate_wants wants_;
    std::vector<job_estimate_outcome>& out_;
    std::vector<std::array<estimate_shot, estimate_shooting_count>> shots_;
    std::vector<std::array<std::exception_ptr, estimate_shooting_count>> failures_;
    std::vector<int> left_;
};

}  // namespace

std::vector<job_estimate_outcome> estimate_jobs(const prepared_job* const* jobs, std::size_t count,
                                                estimate_wants wants, std::size_t most_rows) {
    std::vector<job_estimate_outcome> out(count);
    std::vector<std::size_t> batch;
    std::size_t batch_rows = 0;
    const auto shoot_batch = [&] {
        if (!batch.empty()) estimate_batch(jobs, batch, wants, out).run();
        batch.clear();
        batch_rows = 0;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const prepared_job& job = *jobs[i];
        const std::size_t rows = kept_rows_of(job, wants);
        if (!why_no_estimate(job.parameters).empty() || job.parameters.case_job ||
            rows > most_rows) {
            try {
                out[i].estimates = estimate_alone(job, wants);
            } catch (...) {
                out[i].failure = std::current_exception();
            }
            continue;
        }
        if (batch_rows + rows > most_rows) shoot_batch();
        batch.push_back(i);
        batch_rows += rows;
    }
    shoot_batch();
    return out;
}

job_estimates estimate_rows_and_maxima(const prepared_job& job) {
    return estimate_alone(job, {true, true});
}

}  // namespace plate

/*
 * Computes the coefficients and gains of digital Butterworth filters and loads them into an
 * IirFilter. Each denominator starts as one complex factor per prototype pole; the factors are
 * multiplied out and only the real parts are kept. Numerators come from binomial coefficients or,
 * for band-stop, from a repeated product. designButterworthFilter picks the routines for a type
 * code and doubles the cut-offs first. The functions share no state, but denominator, numerator
 * and gain describe one filter only when built from the same order and edges.
 */
#include "ButterworthDesign.h"

#include <cmath>

#include "IirFilter.h"

namespace {

// Deliberately not the closest double to pi: the dialog's established filter coefficients were
// computed with this value, and designs must keep reproducing them.
constexpr double kPi = 3.1415926;

// Angle of pole k of an order-n Butterworth prototype; (2k + 1) * pi is formed before dividing.
double poleAngle(int k, int n) {
    // For n = 4 the angles are pi/8, 3pi/8, 5pi/8 and 7pi/8. Poles k and n - 1 - k have equal
    // sines and opposite cosines, which makes their factors complex conjugates.
    return static_cast<double>(2 * k + 1) * kPi / (2.0 * n);
}

// a_0 = 1 and a_k = re(r_(k-1)): the real parts of a product's complex coefficients.
std::vector<double> denominatorFromProduct(const std::vector<double>& product, int m) {
    std::vector<double> a(static_cast<std::size_t>(m) + 1, 0.0);
    a[0] = 1.0;
    // Conjugate factors make the full product real, so its imaginary parts hold only rounding
    // error and are dropped. product omits the leading 1, hence the shift: a_1 comes from index 0,
    // a_2 from index 2.
    for (int k = 1; k <= m; ++k) {
        a[k] = product[2 * (k - 1)];
    }
    return a;
}

std::vector<double> lowOrHighPassDenominator(int n, double f) {
    if (n <= 0) {
        return {1.0};
    }
    const double theta = kPi * f;
    const double sinTheta = std::sin(theta);
    const double cosTheta = std::cos(theta);
    std::vector<double> poles(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double phi = poleAngle(k, n);
        // With f between 0 and 1 both sines are non-negative, so s is at least 1 and the divisions
        // below stay bounded.
        const double s = 1.0 + sinTheta * std::sin(phi);
        poles[2 * k] = -cosTheta / s;
        poles[2 * k + 1] = -sinTheta * std::cos(phi) / s;
    }
    return denominatorFromProduct(productOfBinomials(n, poles), n);
}

std::vector<double> bandDenominator(int n, double f1, double f2, bool stop) {
    if (n <= 0) {
        return {1.0};
    }
    const double cp = std::cos((f1 + f2) * kPi * 0.5);
    const double theta = (f2 - f1) * kPi * 0.5;
    const double st = std::sin(theta);
    const double ct = std::cos(theta);
    // Double-angle identities: the sine and cosine of the full band width (f2 - f1) * pi from
    // those of its half.
    const double s2t = 2.0 * st * ct;
    const double c2t = 2.0 * ct * ct - 1.0;
    std::vector<double> b(2 * static_cast<std::size_t>(n));
    std::vector<double> c(2 * static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const double phi = poleAngle(k, n);
        const double sinPhi = std::sin(phi);
        const double cosPhi = std::cos(phi);
        const double s = 1.0 + s2t * sinPhi;
        b[2 * k] = -2.0 * cp * (ct + st * sinPhi) / s;
        // Band-stop flips the sign of both imaginary parts, which conjugates each factor. As the
        // poles come in conjugate pairs, the real coefficients match those of band-pass apart from
        // rounding; the two types differ in numerator and gain.
        if (stop) {
            c[2 * k] = c2t / s;
            c[2 * k + 1] = -s2t * cosPhi / s;
            b[2 * k + 1] = 2.0 * cp * st * cosPhi / s;
        } else {
            c[2 * k] = c2t / s;
            c[2 * k + 1] = s2t * cosPhi / s;
            b[2 * k + 1] = -2.0 * cp * st * cosPhi / s;
        }
    }
    return denominatorFromProduct(productOfTrinomials(n, b, c), 2 * n);
}

// Real part of prod(u_k - i v_k), u_k = q + sin(phi_k), v_k = cos(phi_k), with three real
// multiplications per factor; the band gains are its reciprocal.
double bandScale(int n, double q) {
    double re = 1.0;
    double im = 0.0;
    for (int k = 0; k < n; ++k) {
        const double phi = poleAngle(k, n);
        const double u = q + std::sin(phi);
        const double v = std::cos(phi);
        // Expanding a, b and c gives the new real part re * u + im * v and the new imaginary part
        // im * u - re * v. All three are formed before re and im change.
        const double a = (re + im) * (u - v);
        const double b = re * u;
        const double c = -im * v;
        re = b - c;
        im = a - b - c;
    }
    return 1.0 / re;
}

// The product shared by the low- and high-pass gains, without the factor of odd orders.
double evenPoleProduct(int n, double omega) {
    // Each conjugate pair gives one factor, so n = 4 uses only pi/8 and 3pi/8. For odd n the
    // middle pole at pi/2 has no partner and its factor is left to the caller.
    const double step = kPi / (2.0 * n);
    double p = 1.0;
    for (int k = 0; k < n / 2; ++k) {
        p *= 1.0 + std::sin(omega) * std::sin(step * (2 * k + 1));
    }
    return p;
}

}  // namespace

std::vector<double> productOfBinomials(int n, std::span<const double> p) {
    std::vector<double> r(2 * static_cast<std::size_t>(n < 0 ? 0 : n), 0.0);
    for (int i = 0; i < n; ++i) {
        const double pr = p[2 * i];
        const double pi = p[2 * i + 1];
        // Runs downwards so that r_(j-1) still belongs to the previous pass when r_j uses it. With
        // p = 2, then 3: r_0 = 2, then r_1 = 3 * 2 = 6 and r_0 = 2 + 3 = 5, giving x^2 + 5x + 6.
        for (int j = i; j >= 1; --j) {
            r[2 * j] += pr * r[2 * (j - 1)] - pi * r[2 * (j - 1) + 1];
            r[2 * j + 1] += pr * r[2 * (j - 1) + 1] + pi * r[2 * (j - 1)];
        }
        r[0] += pr;
        r[1] += pi;
    }
    return r;
}

std::vector<double> productOfTrinomials(int n, std::span<const double> b,
                                        std::span<const double> c) {
    // The first factor is read unconditionally below, so an order without factors has to leave
    // here.
    if (n <= 0) {
        return {};
    }
    std::vector<double> r(4 * static_cast<std::size_t>(n), 0.0);
    r[0] = b[0];
    r[1] = b[1];
    r[2] = c[0];
    r[3] = c[1];
    // re(r_j) is r[2j], im(r_j) is r[2j + 1].
    for (int i = 1; i < n; ++i) {
        const double br = b[2 * i];
        const double bi = b[2 * i + 1];
        const double cr = c[2 * i];
        const double ci = c[2 * i + 1];
        const int top = 2 * i + 1;
        // The product so far ends at r_(2i-1), so the new constant term is just c times the old
        // one.
        r[2 * top] += cr * r[2 * (top - 2)] - ci * r[2 * (top - 2) + 1];
        r[2 * top + 1] += cr * r[2 * (top - 2) + 1] + ci * r[2 * (top - 2)];
        for (int j = 2 * i; j >= 2; --j) {
            r[2 * j] += br * r[2 * (j - 1)] - bi * r[2 * (j - 1) + 1] + cr * r[2 * (j - 2)] -
                        ci * r[2 * (j - 2) + 1];
            r[2 * j + 1] += br * r[2 * (j - 1) + 1] + bi * r[2 * (j - 1)] +
                            cr * r[2 * (j - 2) + 1] + ci * r[2 * (j - 2)];
        }
        // r_1 goes before r_0 because it needs the old r_0; the bare cr and br multiply the
        // omitted leading 1. For (x^2 + x + 2)(x^2 + 3x + 4), r_1 = 2 + 3 * 1 + 4 = 9, then r_0 =
        // 1 + 3 = 4.
        r[2] += br * r[0] - bi * r[1] + cr;
        r[3] += br * r[1] + bi * r[0] + ci;
        r[0] += br;
        r[1] += bi;
    }
    return r;
}

std::vector<double> lowPassDenominator(int n, double f) {
    return lowOrHighPassDenominator(n, f);
}

std::vector<double> highPassDenominator(int n, double f) {
    return lowOrHighPassDenominator(n, f);
}

std::vector<double> bandPassDenominator(int n, double f1, double f2) {
    return bandDenominator(n, f1, f2, false);
}

std::vector<double> bandStopDenominator(int n, double f1, double f2) {
    return bandDenominator(n, f1, f2, true);
}

std::vector<int> lowPassNumerator(int n) {
    if (n < 0) {
        return {};
    }
    std::vector<int> v(static_cast<std::size_t>(n) + 1, 0);
    v[0] = 1;
    if (n == 0) {
        return v;
    }
    v[1] = n;
    // Exact in integers: C(n, i - 1) * (n - i + 1) is always divisible by i.
    for (int i = 2; i <= n / 2; ++i) {
        // Symmetry fills the upper half. For n = 4 the loop computes only v[2] = 3 * 4 / 2 = 6,
        // giving 1, 4, 6, 4, 1. With a 32-bit int the product before the division fits up to n =
        // 29.
        v[i] = (n - i + 1) * v[i - 1] / i;
        v[n - i] = v[i];
    }
    v[n - 1] = n;
    v[n] = 1;
    return v;
}

std::vector<int> highPassNumerator(int n) {
    std::vector<int> v = lowPassNumerator(n);
    for (std::size_t i = 1; i < v.size(); i += 2) {
        v[i] = -v[i];
    }
    return v;
}

std::vector<int> bandPassNumerator(int n) {
    const std::vector<int> high = highPassNumerator(n);
    if (high.empty()) {
        return {};
    }
    // For n = 4 this becomes 1, 0, -4, 0, 6, 0, -4, 0, 1, the coefficients of (1 - z^-2)^4. An
    // empty high would make the unsigned size wrap, hence the check above.
    std::vector<int> w(2 * high.size() - 1, 0);
    for (std::size_t i = 0; i < high.size(); ++i) {
        w[2 * i] = high[i];
    }
    return w;
}

std::vector<double> bandStopNumerator(int n, double f1, double f2) {
    if (n <= 0) {
        return n == 0 ? std::vector<double>{1.0} : std::vector<double>{};
    }
    const double alpha = -2.0 * std::cos((f1 + f2) * kPi * 0.5) / std::cos((f2 - f1) * kPi * 0.5);
    std::vector<double> e(2 * static_cast<std::size_t>(n) + 1, 0.0);
    e[0] = 1.0;
    e[1] = alpha;
    e[2] = 1.0;
    // Multiplies by (1 + alpha z^-1 + z^-2) once per pass, from the highest power down so each
    // update still reads the previous pass's lower coefficients.
    for (int i = 1; i < n; ++i) {
        // e[2i + 1] is still 0 here, so the top coefficient has no alpha term. After the first
        // pass e holds 1, 2 alpha, alpha^2 + 2, 2 alpha, 1.
        e[2 * i + 2] += e[2 * i];
        for (int j = 2 * i; j >= 2; --j) {
            e[j + 1] += alpha * e[j] + e[j - 1];
        }
        e[2] += alpha * e[1] + 1.0;
        e[1] += alpha;
    }
    return e;
}

double lowPassScale(int n, double f) {
    const double omega = f * kPi;
    double p = evenPoleProduct(n, omega);
    if (n % 2 == 1) {
        // The unpaired pole contributes sqrt(1 + sin(omega)), which equals this sum for omega
        // between 0 and pi. For n = 1 and f = 0.5 the gain is 0.5, which brings the numerator 1, 1
        // to unity at DC.
        p *= std::cos(omega * 0.5) + std::sin(omega * 0.5);
    }
    return std::pow(std::sin(omega * 0.5), n) / p;
}

double highPassScale(int n, double f) {
    const double omega = f * kPi;
    double p = evenPoleProduct(n, omega);
    if (n % 2 == 1) {
        p *= std::sin(omega * 0.5) + std::cos(omega * 0.5);
    }
    return std::pow(std::cos(omega * 0.5), n) / p;
}

double bandPassScale(int n, double f1, double f2) {
    // Equal edges make the tangent 0 and this argument infinite, so f1 and f2 must differ.
    return bandScale(n, 1.0 / std::tan((f2 - f1) * kPi * 0.5));
}

double bandStopScale(int n, double f1, double f2) {
    return bandScale(n, std::tan((f2 - f1) * kPi * 0.5));
}

bool designButterworthFilter(IirFilter& filter, int type, double lowCutOff, double highCutOff) {
    constexpr int n = kButterworthOrder;
    // FilterType has int as its fixed underlying type, so any int may be cast; a code without a
    // case reaches the final return.
    switch (static_cast<FilterType>(type)) {
        case FilterType::LowPass: {
            const double f = 2.0 * lowCutOff;
            filter.setCoefficients(lowPassDenominator(n, f), lowPassNumerator(n),
                                   lowPassScale(n, f), n);
            return true;
        }
        case FilterType::HighPass: {
            const double f = 2.0 * highCutOff;
            filter.setCoefficients(highPassDenominator(n, f), highPassNumerator(n),
                                   highPassScale(n, f), n);
            return true;
        }
        case FilterType::BandPass: {
            const double f1 = 2.0 * lowCutOff;
            const double f2 = 2.0 * highCutOff;
            filter.setCoefficients(bandPassDenominator(n, f1, f2), bandPassNumerator(n),
                                   bandPassScale(n, f1, f2), 2 * n);
            return true;
        }
        case FilterType::BandStop: {
            const double f1 = 2.0 * lowCutOff;
            const double f2 = 2.0 * highCutOff;
            // This numerator holds doubles, so the call selects the other setCoefficients
            // overload. Both arrays have 2n + 1 = 9 values, as order 8 requires.
            filter.setCoefficients(bandStopDenominator(n, f1, f2), bandStopNumerator(n, f1, f2),
                                   bandStopScale(n, f1, f2), 2 * n);
            return true;
        }
        case FilterType::None:
            break;
    }
    return false;
}

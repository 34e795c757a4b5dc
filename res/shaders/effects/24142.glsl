// LightStreak: streaks of light from the bright parts along c3; c0 is their brightness, c1 their length, c2 the
// threshold, and c4 the size that one step is a part of.
void main()
{
    vec2 step = normalize(c[3].xy + vec2(1e-4)) / max(c[4].xy, vec2(1.0)) * (6.0 + c[1].x * 90.0);
    vec3 streak = vec3(0.0);
    for (int i = 1; i <= 4; ++i) {
        float weight = pow(0.6, float(i));
        streak += clamp(texture(s0, t0 + step * float(i)).rgb - c[2].x, 0.0, 1.0) * weight;
        streak += clamp(texture(s0, t0 - step * float(i)).rgb - c[2].x, 0.0, 1.0) * weight;
    }
    colour = vec4(clamp(texture(s0, t0).rgb * 0.8 + streak * c[0].x * 0.6, 0.0, 1.0), 1.0);
}

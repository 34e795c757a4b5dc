// Sharpen: c0 is the amount, c1 the size that one step of the kernel is a part of.
void main()
{
    vec2 step = 1.0 / max(c[1].xy, vec2(1.0));
    vec3 centre = texture(s0, t0).rgb;
    vec3 around = texture(s0, t0 + vec2(step.x, 0.0)).rgb + texture(s0, t0 - vec2(step.x, 0.0)).rgb +
                  texture(s0, t0 + vec2(0.0, step.y)).rgb + texture(s0, t0 - vec2(0.0, step.y)).rgb;
    colour = vec4(clamp(centre + c[0].x * 2.0 * (4.0 * centre - around), 0.0, 1.0), 1.0);
}

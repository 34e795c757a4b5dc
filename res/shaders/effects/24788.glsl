// Auto Color: the levels stretched and the colours turned a third back round the grey axis, and on by c0 as time
// goes.
vec3 Turned(vec3 v, vec4 turn)
{
    return v * turn.x + cross(vec3(turn.w), v) + vec3(dot(v, vec3(1.0)) * turn.z);
}

void main()
{
    vec3 v = clamp((texture(s0, t0).rgb - 0.06) * 1.25, 0.0, 1.0);
    const vec4 third = vec4(-0.5, -0.8660254, 0.5, -0.5);
    v = Turned(v, third);
    if (c[0].x != 0.0 || c[0].y != 0.0)
        v = Turned(v, c[0]);
    colour = vec4(clamp(v, 0.0, 1.0), 1.0);
}

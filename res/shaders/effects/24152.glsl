// ToonShader: the colours in c0 levels, and dark lines along the edges.
void main()
{
    vec2 texel = vec2(dFdx(t0.x), dFdy(t0.y));
    vec3 weights = vec3(0.299, 0.587, 0.114);
    float gx = dot(texture(s0, t0 + vec2(texel.x, 0.0)).rgb - texture(s0, t0 - vec2(texel.x, 0.0)).rgb, weights);
    float gy = dot(texture(s0, t0 + vec2(0.0, texel.y)).rgb - texture(s0, t0 - vec2(0.0, texel.y)).rgb, weights);
    float levels = max(c[0].x, 1.0);
    vec3 rgb = floor(texture(s0, t0).rgb * levels + 0.5) / levels;
    float line = smoothstep(0.12, 0.25, length(vec2(gx, gy)));
    colour = vec4(rgb * (1.0 - line), 1.0);
}

// Glass TV: the picture in the screen c0 (left, top, width, height) of a grey set of the colour c2, with its glass's
// shine and a shadow c1 away.
void main()
{
    vec2 uv = (t0 - c[0].xy) / max(c[0].zw, vec2(0.01));
    vec2 shadow = (t0 - c[1].xy - c[0].xy) / max(c[0].zw, vec2(0.01));
    vec3 rgb = c[2].rgb + vec3(0.08) * (1.0 - t0.y);
    if (all(greaterThanEqual(shadow, vec2(0.0))) && all(lessThanEqual(shadow, vec2(1.0))))
        rgb *= 0.4;
    if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)))) {
        vec2 bulge = (uv - 0.5) * (1.0 + 0.08 * dot(uv - 0.5, uv - 0.5));
        rgb = texture(s0, bulge + 0.5).rgb;
        rgb += vec3(0.18) * smoothstep(0.4, 0.0, length(uv - vec2(0.3, 0.2)));
    }
    colour = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
